/*
 * Cuts a capture's range of frames into pieces, names the files of each piece, and keeps the
 * record that tells whether a finished piece fits the capture it is to be joined into.
 * splitCapture yields the pieces; each file name is then formed from a piece's range by pieceName.
 * pieceRecordFor states how a piece should have been made, pieceRecordText and parsePieceRecord
 * take that through text and back, and pieceRecordDifference compares the two. Nothing is kept
 * between calls; what comes from the machine itself is its core count and two files under /proc.
 */
#include "capture/CapturePieces.h"

#include "platform/ProcessPipe.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace {
// Memory this machine can give now, from the kernel's own estimate; 0 when unknown.
long long availableBytes()
{
    // Without this file the first read fails and the result is 0, which defaultCaptureJobs takes
    // as no memory limit.
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kilobytes = 0;
    std::string unit;
    while (in >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:") return kilobytes * 1024;
    }
    return 0;
}

// Digits only: a sign, a space or an empty text is refused, and value is then left as it was.
bool parseWhole(const std::string& text, long long& value)
{
    // At most 12 digits keeps the number below 10^12, so atoll cannot overflow.
    if (text.empty() || text.size() > 12) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = std::atoll(text.c_str());
    return true;
}
}

int defaultCaptureJobs(int width, int height)
{
    // hardware_concurrency may return 0 when the count is not known, hence the floor of one job
    // below.
    int jobs = int(std::thread::hardware_concurrency());
    if (jobs < 1) jobs = 1;
    // A player holds a few frames and its scenes; x264 its look-ahead: measured 135 + 220 MB
    // at 800 x 600.
    const long long perJob = 100LL * 1024 * 1024 + (long long)width * height * 550;
    const long long available = availableBytes();
    // Memory can only lower the count, and never below one. At 800 x 600 perJob is 104857600 +
    // 264000000 = 368857600 bytes, so 2 GiB available allows 5 jobs however many cores there are.
    if (available > 0) jobs = int(std::min<long long>(jobs, std::max<long long>(1, available / perJob)));
    return jobs;
}

bool parseFrameRange(const char* text, long long& first, long long& last)
{
    if (!text) return false;
    const std::string range = text;
    // The split is at the first dash and parseWhole refuses any other: "-5-7" leaves an empty
    // first part, "1-2-3" leaves "2-3" as the second.
    const std::size_t dash = range.find('-');
    if (dash == std::string::npos) return false;
    long long a = 0;
    long long b = 0;
    if (!parseWhole(range.substr(0, dash), a) || !parseWhole(range.substr(dash + 1), b) || a > b) return false;
    // Written only once both numbers and their order hold, so a refused text leaves the caller's
    // range untouched.
    first = a;
    last = b;
    return true;
}

// Computed from the frame number each time rather than by adding up frame lengths, so rounding
// never accumulates over a long capture, and a piece starting at frame n finds the same position
// as a run from the beginning.
unsigned long long captureFramePosition(long long frame, unsigned bytesPerSecond, const FrameRate& fps)
{
    if (frame <= 0 || !fps.valid()) return 0;
    // Multiplied before dividing to keep the fraction of rates such as 60000/1001: frame 100 at
    // 176400 bytes per second gives 294294, which the next line lowers to 294292, a whole sample
    // frame.
    unsigned long long bytes =
        (unsigned long long)frame * bytesPerSecond * (unsigned long long)fps.den / (unsigned long long)fps.num;
    return bytes / 4 * 4;
}

double pieceReplayCost(int width, int height)
{
    // Measured at 800 x 600: a frame run before the piece (the director alone, nothing drawn)
    // 0.03 ms, a drawn and encoded one 12.5 ms. Running costs the same at any size, drawing
    // grows with the picture.
    const double pixels = std::max(1.0, double(width) * double(height));
    // 0.03 / 12.5 is the 0.0024. Four times the pixels, 1600 x 1200, gives 0.0006; the lower bound
    // takes over above 2304000 pixels. It still rounds to 1/1024 in splitCapture, so replay is
    // never counted as free.
    return std::clamp(0.0024 * (800.0 * 600.0) / pixels, 0.0005, 0.25);
}

// Searches for the lowest cost limit under which the range fits in the allowed number of pieces.
// With frames 0-99, starts 50 and 60, two pieces and a replay cost of 0.5, cutting at 50 makes the
// second piece cost 51200 + 25600 = 76800, while cutting at 60 makes it 40960 + 30720 = 71680, so
// the result is 0-59 and 60-99.
std::vector<CapturePiece> splitCapture(long long first, long long last, const std::vector<long long>& starts,
                                         int pieces, double replayCost)
{
    std::vector<long long> cuts;
    for (long long s : starts) {
        // A start equal to first is dropped because the first piece begins there anyway.
        if (s > first && s <= last) cuts.push_back(s);
    }
    std::sort(cuts.begin(), cuts.end());
    // greedy walks the cuts forward, so they must ascend, and a repeated cut could give it a piece
    // without frames.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    if (pieces < 1) pieces = 1;

    // Costs in 1/1024 of a drawn frame: a piece draws its frames and first runs every frame
    // before it.
    const long long runShare = std::llround(std::clamp(replayCost, 0.0, 1.0) * 1024.0);
    auto cost = [&](long long start, long long end) { return (end - start + 1) * 1024 + start * runShare; };
    // The pieces that cost at most `most`, each as long as it can be; empty when some run
    // between two cuts costs more.
    auto greedy = [&](long long most) {
        std::vector<CapturePiece> out;
        long long start = first;
        std::size_t next = 0;
        while (cost(start, last) > most) {
            // reach ends one past the last cut that can close this piece within the limit. If it
            // has not moved, not even the nearest cut fits, or none is left, and the limit is too
            // low.
            std::size_t reach = next;
            while (reach < cuts.size() && cost(start, cuts[reach] - 1) <= most) ++reach;
            if (reach == next) return std::vector<CapturePiece>{};
            out.push_back({start, cuts[reach - 1] - 1});
            start = cuts[reach - 1];
            next = reach;
        }
        out.push_back({start, last});
        return out;
    };
    long long low = 1;
    // At this limit the whole range fits in one piece, so the search starts from a bound that
    // works even with no cuts or a single piece allowed.
    long long high = cost(first, last) + cost(last, last);
    while (low < high) {
        const long long middle = low + (high - low) / 2;
        std::vector<CapturePiece> trial = greedy(middle);
        // An empty trial means the limit was impossible, not that no pieces were needed, so it
        // must raise the limit like a trial with too many pieces.
        if (!trial.empty() && int(trial.size()) <= pieces)
            high = middle;
        else
            low = middle + 1;
    }
    // high has only ever held limits that worked.
    return greedy(high);
}

namespace {
std::string pieceName(const CapturePiece& piece, const char* extension)
{
    char name[80];
    // Six digits are a minimum, not a limit: frames 0 to 299 give "frames-000000-000299.nut", and
    // longer numbers are written in full.
    std::snprintf(name, sizeof name, "frames-%06lld-%06lld.%s", piece.first, piece.last, extension);
    return name;
}
}

std::string piecesFolder(const CapturePlan& plan) { return plan.path + ".parts"; }

std::string pieceSeconds(const CapturePiece& piece, const FrameRate& fps)
{
    // In microseconds, which is what ffmpeg reads; the rounding is far below half a frame, so
    // the next piece's timestamps, in whole frames, come out exact.
    const long long micro = fps.valid() ? (piece.frames() * 1000000LL * fps.den + fps.num / 2) / fps.num : 0;
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%06lld", micro / 1000000, micro % 1000000);
    return text;
}

std::string pieceVideoName(const CapturePiece& piece) { return pieceName(piece, "nut"); }

std::string pieceHashesName(const CapturePiece& piece) { return pieceName(piece, "hashes"); }

bool parsePieceHashesName(const std::string& name, CapturePiece& piece)
{
    const std::string head = "frames-";
    const std::string tail = ".hashes";
    // The length test comes first, so that prefix and suffix cannot overlap and at least one
    // character remains for the range.
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string range = name.substr(head.size(), name.size() - head.size() - tail.size());
    // Fills piece before the final name check, so its contents count only when the function
    // returns true. "frames-1-2.hashes" parses here but is then refused, as its range is written
    // with six digits.
    if (!parseFrameRange(range.c_str(), piece.first, piece.last)) return false;
    // Only the names this program makes, so that one piece has one name.
    return name == pieceHashesName(piece);
}

std::string pieceStem(const CapturePiece& piece)
{
    // An empty extension still leaves the dot, which is cut off below.
    const std::string name = pieceName(piece, "");
    return name.substr(0, name.size() - 1);
}
std::string pieceTraceName(const CapturePiece& piece) { return pieceName(piece, "trace"); }
std::string pieceRecordName(const CapturePiece& piece) { return pieceName(piece, "piece"); }
std::string pieceLockName(const CapturePiece& piece) { return pieceName(piece, "lock"); }

std::string captureLockPath(const CapturePlan& plan)
{
    return plan.video ? plan.path + ".lock" : plan.path + "/.capture.lock";
}

PieceRecord pieceRecordFor(const CapturePlan& plan, const CapturePiece& piece, const std::string& build)
{
    PieceRecord record;
    record.piece = piece;
    record.frames = piece.frames();
    record.width = plan.width;
    record.height = plan.height;
    record.modeWidth = plan.modeWidth;
    record.modeHeight = plan.modeHeight;
    record.supersample = plan.supersample;
    record.fps = plan.fps.text();
    record.codec = captureCodecName(plan.codec);
    record.pixelFormat = plan.video ? plan.pixelFormat : "";
    // Settings the codec or a folder of frames does not use are blanked here, as with preset
    // below, so that they cannot make pieceRecordDifference refuse a piece they had no effect on.
    record.crf = plan.video && plan.codec != CaptureCodec::Ffv1 ? plan.crf : 0;
    record.preset = plan.video && plan.codec == CaptureCodec::H264 ? plan.preset : "";
    record.build = build;
    return record;
}

// Each field is one line, a key and a value parted by the first space. An empty pixel format or
// preset is written as "-", which parsePieceRecord turns back. A field added here must also be
// read there and counted in its minimum.
std::string pieceRecordText(const PieceRecord& r)
{
    std::ostringstream text;
    text << "durvo piece\n"
         << "frames " << r.piece.first << "-" << r.piece.last << "\n"
         << "count " << r.frames << "\n"
         << "size " << r.width << "x" << r.height << "\n"
         << "mode " << r.modeWidth << "x" << r.modeHeight << "\n"
         << "supersample " << r.supersample << "\n"
         << "fps " << r.fps << "\n"
         << "codec " << r.codec << "\n"
         << "pixel-format " << (r.pixelFormat.empty() ? "-" : r.pixelFormat) << "\n"
         << "crf " << r.crf << "\n"
         << "preset " << (r.preset.empty() ? "-" : r.preset) << "\n"
         << "build " << r.build << "\n"
         << "video-bytes " << r.videoBytes << "\n";
    return text.str();
}

// Fields are stored as they are read, so after a false return r may be partly filled. A line
// without a space fails the whole record, even one with an unknown key.
bool parsePieceRecord(const std::string& text, PieceRecord& r)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "durvo piece") return false;
    int seen = 0;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        bool ok = true;
        if (key == "frames") {
            ok = parseFrameRange(value.c_str(), r.piece.first, r.piece.last);
        } else if (key == "count") {
            ok = parseWhole(value, r.frames);
        } else if (key == "size") {
            ok = std::sscanf(value.c_str(), "%dx%d", &r.width, &r.height) == 2;
        } else if (key == "mode") {
            ok = std::sscanf(value.c_str(), "%dx%d", &r.modeWidth, &r.modeHeight) == 2;
        } else if (key == "supersample") {
            ok = std::sscanf(value.c_str(), "%d", &r.supersample) == 1;
        } else if (key == "fps") {
            r.fps = value;
        } else if (key == "codec") {
            r.codec = value;
        } else if (key == "pixel-format") {
            r.pixelFormat = value == "-" ? "" : value;
        } else if (key == "crf") {
            ok = std::sscanf(value.c_str(), "%d", &r.crf) == 1;
        } else if (key == "preset") {
            r.preset = value == "-" ? "" : value;
        } else if (key == "build") {
            r.build = value;
        } else if (key == "video-bytes") {
            ok = std::sscanf(value.c_str(), "%lld", &r.videoBytes) == 1;
        } else {
            continue;  // a later build's field: this one does not need it
        }
        if (!ok) return false;
        ++seen;
    }
    // pieceRecordText writes twelve known fields, so a record of its making that was cut off
    // before the last line falls short. Unknown keys skip the count.
    return seen >= 12;
}

// Reports the first difference only, so the order matters. The codec is compared before crf and
// preset, which depend on it, so a change of codec is named as such; the frame count comes last,
// so "incomplete" is said only of a piece whose settings all agree.
std::string pieceRecordDifference(const PieceRecord& found, const PieceRecord& wanted)
{
    auto size = [](const PieceRecord& r) { return std::to_string(r.width) + "x" + std::to_string(r.height); };
    if (found.piece.first != wanted.piece.first || found.piece.last != wanted.piece.last)
        return "its record is of frames " + std::to_string(found.piece.first) + "-" + std::to_string(found.piece.last);
    if (found.width != wanted.width || found.height != wanted.height)
        return "made at " + size(found) + ", not " + size(wanted);
    if (found.modeWidth != wanted.modeWidth || found.modeHeight != wanted.modeHeight)
        return "made of the mode " + std::to_string(found.modeWidth) + "x" + std::to_string(found.modeHeight) +
               ", not " + std::to_string(wanted.modeWidth) + "x" + std::to_string(wanted.modeHeight);
    if (found.supersample != wanted.supersample)
        return "made at --supersample " + std::to_string(found.supersample) + ", not " +
               std::to_string(wanted.supersample);
    if (found.fps != wanted.fps) return "made at " + found.fps + " fps, not " + wanted.fps;
    if (found.codec != wanted.codec) return "made with " + found.codec + ", not " + wanted.codec;
    if (found.pixelFormat != wanted.pixelFormat)
        return "made in " + (found.pixelFormat.empty() ? std::string("its default pixels") : found.pixelFormat) +
               ", not " + (wanted.pixelFormat.empty() ? std::string("the default") : wanted.pixelFormat);
    if (found.crf != wanted.crf)
        return "made at --crf " + std::to_string(found.crf) + ", not " + std::to_string(wanted.crf);
    if (found.preset != wanted.preset) return "made with --preset " + found.preset + ", not " + wanted.preset;
    if (found.build != wanted.build) return "made by another build of durvo";
    if (found.frames != wanted.frames)
        return "incomplete: " + std::to_string(found.frames) + " of its " + std::to_string(wanted.frames) + " frames";
    return "";
}

std::string programBuild()
{
    // FNV-1a over the executable's bytes: the same program on every machine gives the same.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::uint64_t hash = 1469598103934665603ull;
    std::vector<char> buffer(1 << 16);
    bool any = false;
    // The last block is usually short: read then reports failure although bytes arrived, and
    // gcount lets them be hashed before the loop ends.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            hash ^= std::uint8_t(buffer[std::size_t(i)]);
            hash *= 1099511628211ull;
        }
        any = true;
    }
    if (!any) return "unknown";
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Size, rate and supersampling are passed as the plan settled them, while encoder settings are
// passed only when they were given as options, leaving each process to choose its defaults in the
// same way.
std::vector<std::string> captureSharedArguments(const std::string& dataFolder, const CapturePlan& plan,
                                                const CaptureOptions& options)
{
    std::vector<std::string> a = {"--data", dataFolder, "--resolution",
                                  std::to_string(plan.width) + "x" + std::to_string(plan.height), "--fps",
                                  plan.fps.text()};
    if (plan.supersample > 1) {
        a.push_back("--supersample");
        a.push_back(std::to_string(plan.supersample));
    }
    // 0 x 0 stands for the picture's own mode and is left out.
    if (plan.modeWidth > 0) {
        a.push_back("--mode");
        a.push_back(std::to_string(plan.modeWidth) + "x" + std::to_string(plan.modeHeight));
    }
    if (!plan.sound) a.push_back("--mute");
    if (!options.codec.empty()) {
        a.push_back("--codec");
        a.push_back(options.codec);
    }
    // 0 is a value of its own and is passed on; a negative one means not given.
    if (options.crf >= 0) {
        a.push_back("--crf");
        a.push_back(std::to_string(options.crf));
    }
    if (!options.preset.empty()) {
        a.push_back("--preset");
        a.push_back(options.preset);
    }
    if (options.encoderThreads > 0) {
        a.push_back("--encoder-threads");
        a.push_back(std::to_string(options.encoderThreads));
    }
    const std::pair<const char*, const std::string*> named[] = {{"--audio-codec", &options.audioCodec},
                                                                {"--pix-fmt", &options.pixelFormat},
                                                                {"--title", &options.title},
                                                                {"--artist", &options.artist}};
    for (const auto& [name, value] : named) {
        if (value->empty()) continue;
        a.push_back(name);
        a.push_back(*value);
    }
    a.push_back("--capture");
    // A folder keeps its slash, so that it is one whether or not it exists yet.
    a.push_back(plan.video ? plan.path : plan.path + "/");
    return a;
}

std::string shellCommandLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        // Quoting is done word by word before joining, so the spaces added here are the only ones
        // meant to separate words.
        line += ProcessPipe::commandLineWord(word);
    }
    return line;
}
