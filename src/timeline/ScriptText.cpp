#include "timeline/ScriptText.h"

#include "timeline/EventNames.h"
#include "timeline/TextFields.h"

#include <cstdio>

namespace {
using i128 = __int128;
using Exact = ScriptText::Exact;

constexpr std::uint64_t maxPosition = 0xFFFFFFFFull;
// A frame count of at most 64 after an exact millisecond is printed as mm:ss.mmm+N.
constexpr std::uint64_t maxFramesAfterClock = 64;

i128 gcd(i128 a, i128 b)
{
    if (a < 0) a = -a;
    while (b != 0) {
        i128 t = a % b;
        a = b;
        b = t;
    }
    return a == 0 ? 1 : a;
}

bool normal(Exact& e)
{
    if (e.den <= 0) return false;
    i128 g = gcd(e.num, e.den);
    e.num /= g;
    e.den /= g;
    return true;
}

// Checked operations: false when a value would overflow, so no input wraps silently.
bool add(const Exact& a, const Exact& b, Exact& out)
{
    i128 x, y, d;
    if (__builtin_mul_overflow(a.num, b.den, &x) || __builtin_mul_overflow(b.num, a.den, &y) ||
        __builtin_mul_overflow(a.den, b.den, &d) || __builtin_add_overflow(x, y, &out.num))
        return false;
    out.den = d;
    return normal(out);
}

bool mul(const Exact& a, const Exact& b, Exact& out)
{
    Exact r;
    if (__builtin_mul_overflow(a.num, b.num, &r.num) || __builtin_mul_overflow(a.den, b.den, &r.den)) return false;
    out = r;
    return normal(out);
}

bool div(const Exact& a, const Exact& b, Exact& out)
{
    if (b.num == 0) return false;
    Exact inverse{b.den, b.num};
    if (inverse.den < 0) {
        inverse.num = -inverse.num;
        inverse.den = -inverse.den;
    }
    return mul(a, inverse, out);
}

Exact whole(std::int64_t value) { return Exact{value, 1}; }

bool allDigits(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole number of at most 12 digits, no sign.
bool parseWhole(const std::string& s, std::int64_t& out)
{
    if (!allDigits(s) || s.size() > 12) return false;
    out = 0;
    for (char c : s) out = out * 10 + (c - '0');
    return true;
}

// DIGITS[.DIGITS], at most 12 digits on each side.
bool parseDecimal(const std::string& s, Exact& out)
{
    std::size_t dot = s.find('.');
    std::string integer = s.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
    std::int64_t i = 0;
    if (!parseWhole(integer, i)) return false;
    if (dot != std::string::npos && (!allDigits(fraction) || fraction.size() > 12)) return false;
    i128 den = 1;
    i128 num = i;
    for (char c : fraction) {
        num = num * 10 + (c - '0');
        den *= 10;
    }
    out = Exact{num, den};
    return normal(out);
}

std::string clock(std::uint64_t milliseconds)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu.%03llu", static_cast<unsigned long long>(milliseconds / 60000),
                  static_cast<unsigned long long>(milliseconds / 1000 % 60),
                  static_cast<unsigned long long>(milliseconds % 1000));
    return text;
}
}

ScriptText::ScriptText(int sampleRate, std::uint32_t musicLength)
    : rate(sampleRate > 0 && sampleRate <= 1000000 ? sampleRate : defaultSampleRate), length(musicLength)
{
}

ScriptText::~ScriptText() = default;

void ScriptText::error(int line, const std::string& text)
{
    if (errorTotal++ < maxMessages) errorList.push_back({line, text});
}

void ScriptText::note(int line, const std::string& text)
{
    if (noteTotal++ < maxMessages) noteList.push_back({line, text});
}

bool ScriptText::parse(const std::string& text)
{
    parsed.clear();
    errorList.clear();
    noteList.clear();
    errorTotal = 0;
    noteTotal = 0;
    gridLine = 0;
    haveBpm = false;
    bpm = Exact{};
    beatsPerBar = 4;
    anchorBar = 1;
    anchorBeat = Exact{};
    anchorBytes = Exact{};
    gridMoved = false;
    if (text.size() > maxTextBytes) {
        error(0, "the text is larger than " + std::to_string(maxTextBytes >> 20) + " MiB");
        return false;
    }
    if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
        error(1, "the text is UTF-16: save it as UTF-8 or ASCII");
        return false;
    }
    int number = 0;
    // An editor's UTF-8 byte-order mark is not part of the first line.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        parseLine(text.substr(start, end - start), ++number);
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return errorTotal == 0;
}

// BAR.BEAT[.FRACTION] on the current grid, to bytes (exact). bar and beat, when asked for,
// get the grid position itself (beat 0-based, with its fraction).
bool ScriptText::beatBytes(const std::string& token, Exact& bytes, std::int64_t* barOut, Exact* beatOut,
                           std::string& why) const
{
    std::size_t first = token.find('.');
    std::size_t second = first == std::string::npos ? std::string::npos : token.find('.', first + 1);
    std::int64_t bar = 0, beat = 0;
    if (first == std::string::npos || !parseWhole(token.substr(0, first), bar) ||
        !parseWhole(token.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1),
                    beat)) {
        why = "'" + TextFields::shown(token) + "' is not a time: write mm:ss.mmm, 12.5s, @bytes or BAR.BEAT[.FRACTION]";
        return false;
    }
    Exact fraction;
    if (second != std::string::npos && !parseDecimal("0." + token.substr(second + 1), fraction)) {
        why = "'" + TextFields::shown(token) + "': the fraction of a beat is decimal digits after the second dot";
        return false;
    }
    if (!haveBpm) {
        why = "'" + TextFields::shown(token) + "' is a beat, but no 'bpm' line comes before it";
        return false;
    }
    if (bar < 1 || bar > 1000000) {
        why = "bar " + std::to_string(bar) + " is not a bar: bars count from 1";
        return false;
    }
    if (beat < 1 || beat > beatsPerBar) {
        why = "beat " + std::to_string(beat) + " is not a beat of a bar of " + std::to_string(beatsPerBar) +
              " (beats count from 1)";
        return false;
    }
    Exact beat0;
    Exact beats;
    Exact fromAnchor;
    Exact beatBytesEach;
    Exact offset;
    // Beats from the grid's anchor, then their length at this tempo from the anchor's time.
    bool fine = add(whole(beat - 1), fraction, beat0) && mul(whole(bar - anchorBar), whole(beatsPerBar), beats) &&
                add(beats, beat0, beats) && add(beats, Exact{-anchorBeat.num, anchorBeat.den}, fromAnchor);
    if (fine && fromAnchor.num < 0) {
        why = "'" + TextFields::shown(token) + "' lies before the beat where the grid last changed";
        return false;
    }
    fine = fine && div(whole(60ll * rate * bytesPerFrame), bpm, beatBytesEach) &&
           mul(fromAnchor, beatBytesEach, offset) && add(anchorBytes, offset, bytes);
    if (!fine) {
        why = "'" + TextFields::shown(token) + "' is too large or too precise to compute";
        return false;
    }
    if (barOut) *barOut = bar;
    if (beatOut) *beatOut = beat0;
    return true;
}

bool ScriptText::parseTime(const std::string& token, bool allowBeat, Exact& bytes, bool& exactBytes,
                           std::string& why) const
{
    exactBytes = false;
    const std::string notTime =
        "'" + TextFields::shown(token) + "' is not a time: write mm:ss.mmm, 12.5s, @bytes or BAR.BEAT[.FRACTION]";
    if (token.empty()) {
        why = notTime;
        return false;
    }
    const Exact perSecond = whole(std::int64_t(rate) * bytesPerFrame);
    if (token[0] == '@') {
        std::int64_t value = 0;
        if (!parseWhole(token.substr(1), value)) {
            why = "'" + TextFields::shown(token) + "': @ takes a whole number of bytes";
            return false;
        }
        bytes = whole(value);
        exactBytes = true;
        return true;
    }
    std::size_t colon = token.find(':');
    if (colon != std::string::npos) {
        std::int64_t minutes = 0;
        Exact seconds;
        std::string secondsText = token.substr(colon + 1);
        if (!parseWhole(token.substr(0, colon), minutes) || secondsText.empty() || secondsText[0] == '.' ||
            !parseDecimal(secondsText, seconds)) {
            why = notTime;
            return false;
        }
        if (seconds.num >= 60 * seconds.den) {
            why = "'" + TextFields::shown(token) + "': the seconds of mm:ss.mmm are below 60";
            return false;
        }
        Exact total;
        if (!add(whole(minutes * 60), seconds, total) || !mul(total, perSecond, bytes)) {
            why = "'" + TextFields::shown(token) + "' is too large";
            return false;
        }
        return true;
    }
    if (token.back() == 's') {
        Exact seconds;
        if (!parseDecimal(token.substr(0, token.size() - 1), seconds)) {
            why = notTime;
            return false;
        }
        if (!mul(seconds, perSecond, bytes)) {
            why = "'" + TextFields::shown(token) + "' is too large";
            return false;
        }
        return true;
    }
    if (!allowBeat) {
        why = "'" + TextFields::shown(token) + "' is not a time here: write mm:ss.mmm, 12.5s or @bytes";
        return false;
    }
    return beatBytes(token, bytes, nullptr, nullptr, why);
}

// The time of a mark line as written: the time proper (bytes, exact when given as @bytes) and
// the sample frames of its +N.
struct ScriptText::MarkTime {
    std::string text;
    std::int64_t later = 0;
    Exact bytes;
    bool exact = false;
};

namespace {
// An event by number or by name; -1 when it is neither.
std::int64_t eventOf(const std::string& word)
{
    std::int64_t eventNumber = -1;
    if (allDigits(word)) {
        if (!parseWhole(word, eventNumber) || eventNumber >= namedEventCount) eventNumber = -1;
    } else {
        eventNumber = eventByName(word.c_str());
    }
    return eventNumber;
}
}

void ScriptText::parseLine(const std::string& raw, int number)
{
    // A NUL would end the event's name for any C reader of the text: refused, not cut.
    if (raw.find('\0') != std::string::npos) {
        error(number, "the line holds a NUL byte: the text is damaged or not script text");
        return;
    }
    std::string line = raw.substr(0, raw.find('#'));
    const std::vector<std::string> words = TextFields::words(line);
    if (words.empty()) return;
    if (words[0] == "bpm" || words[0] == "beats-per-bar")
        parseGridLine(words, number);
    else if (words[0] == "offset")
        parseOffsetLine(words, number);
    else
        parseMarkLine(words, number);
}

void ScriptText::parseGridLine(const std::vector<std::string>& words, int number)
{
    const std::string& head = words[0];
    const bool tempo = head == "bpm";
    if (words.size() != 2 && !(words.size() == 4 && words[2] == "at")) {
        error(number, "expected '" + head + " VALUE' or '" + head + " VALUE at BAR.BEAT'");
        return;
    }
    Exact value;
    std::int64_t count = 0;
    if (tempo) {
        if (!parseDecimal(words[1], value) || value.num <= 0 || value.num > 100000 * value.den) {
            error(number, "'" + TextFields::shown(words[1]) + "' is not a tempo: a number of beats a minute above 0");
            return;
        }
    } else if (!parseWhole(words[1], count) || count < 1 || count > 1000) {
        error(number, "'" + TextFields::shown(words[1]) + "' is not a number of beats in a bar (1 to 1000)");
        return;
    }
    if (words.size() == 4) {
        if (!moveAnchor(words[3], number)) return;
    } else if (haveBpm && !parsed.empty() && anchorBytes.num <= i128(parsed.back().position) * anchorBytes.den) {
        note(number, "'" + head + " " + TextFields::shown(words[1]) + "' without 'at' counts the bars below from bar " +
                         std::to_string(anchorBar) + " as if it had held since, where marks above lie (line " +
                         std::to_string(parsed.back().line) + "); to change it from a beat on, write '" + head +
                         " " + TextFields::shown(words[1]) + " at BAR.BEAT'");
    }
    gridLine = number;
    if (tempo) {
        bpm = value;
        haveBpm = true;
    } else {
        beatsPerBar = count;
    }
}

// The `at BAR.BEAT` of a grid line: the grid's anchor moves there. False after an error.
bool ScriptText::moveAnchor(const std::string& token, int number)
{
    freezeGrid();
    Exact at;
    std::int64_t bar = 0;
    Exact beat;
    std::string why;
    if (!beatBytes(token, at, &bar, &beat, why)) {
        error(number, why);
        return false;
    }
    // Refused, not applied: the marks after it would be placed on a grid that also
    // moves the marks above.
    if (!parsed.empty() && at.num < i128(parsed.back().position) * at.den) {
        error(number, "'" + TextFields::shown(token) + "' (" + clockTime(std::uint64_t(at.num / at.den), rate) +
                          ") lies before the mark on line " + std::to_string(parsed.back().line) + " (" +
                          clockTime(parsed.back().position, rate) +
                          "): the grid changes only at or after the marks above it");
        return false;
    }
    anchorBar = bar;
    anchorBeat = beat;
    anchorBytes = at;
    return true;
}

void ScriptText::parseOffsetLine(const std::vector<std::string>& words, int number)
{
    Exact at;
    bool exact = false;
    std::string why;
    if (words.size() != 2) {
        error(number, "expected 'offset TIME'");
        return;
    }
    if (!parseTime(words[1], false, at, exact, why)) {
        error(number, why);
        return;
    }
    anchorBar = 1;
    anchorBeat = Exact{};
    anchorBytes = at;
    gridLine = number;
}

void ScriptText::parseMarkLine(const std::vector<std::string>& words, int number)
{
    if (words.size() != 2) {
        error(number, "expected 'TIME EVENT', or a bpm, beats-per-bar or offset line");
        return;
    }
    MarkTime time;
    if (!readMarkTime(words[0], number, time)) return;
    const std::int64_t eventNumber = eventOf(words[1]);
    if (eventNumber < 0) {
        error(number, "unknown event '" + TextFields::shown(words[1]) + "': events are 0-" + std::to_string(namedEventCount - 1) +
                          " or their names (durvo-tool events lists them)");
        return;
    }
    std::uint32_t at = 0;
    if (!markPosition(words[0], time, number, at)) return;
    addMark(words[0], at, std::int32_t(eventNumber), number);
}

// TIME[+N] of a mark line. False after an error.
bool ScriptText::readMarkTime(const std::string& written, int number, MarkTime& time)
{
    time.text = written;
    std::size_t plus = time.text.find('+');
    if (plus != std::string::npos) {
        if (!parseWhole(time.text.substr(plus + 1), time.later) || time.later > 1000000000) {
            error(number, "'" + TextFields::shown(time.text) + "': +N takes a whole number of sample frames");
            return false;
        }
        time.text.resize(plus);
    }
    std::string why;
    if (!parseTime(time.text, true, time.bytes, time.exact, why)) {
        error(number, why);
        return false;
    }
    return true;
}

// The mark's position in bytes, with a note where it was rounded. False after an error.
bool ScriptText::markPosition(const std::string& written, const MarkTime& time, int number, std::uint32_t& at)
{
    // bytes is exact and not negative here; times other than @bytes go to the nearest frame.
    const Exact& bytes = time.bytes;
    i128 position = 0;
    i128 frameDen = 0;
    if (__builtin_mul_overflow(bytes.den, i128(bytesPerFrame), &frameDen)) {
        error(number, "'" + TextFields::shown(written) + "' is too precise to compute");
        return false;
    }
    if (time.exact) {
        position = bytes.num;
        if (position % bytesPerFrame != 0)
            note(number, "@" + std::to_string(std::int64_t(position)) +
                             " is not on a sample frame; kept as written (it fires as the next whole frame would)");
    } else {
        i128 frames = bytes.num / frameDen;
        const i128 rest = bytes.num % frameDen;
        if (rest >= frameDen - rest) ++frames;
        // Checked before the multiplication, so that the position cannot overflow.
        position = frames > i128(maxPosition) ? i128(maxPosition) + 1 : frames * bytesPerFrame;
        if (rest != 0 && position <= i128(maxPosition))
            note(number, "'" + TextFields::shown(time.text) + "' is not a whole sample frame; rounded to @" +
                             std::to_string(std::int64_t(position)));
    }
    position += i128(time.later) * bytesPerFrame;
    if (position > i128(maxPosition)) {
        error(number, "'" + TextFields::shown(written) + "' is past the largest music position (@" + std::to_string(maxPosition) +
                          ", " + clockTime(maxPosition, rate) + ")");
        return false;
    }
    at = std::uint32_t(position);
    return true;
}

// Keeps the mark, with an error where it is out of order, past the music or one too many.
void ScriptText::addMark(const std::string& written, std::uint32_t at, std::int32_t eventNumber, int number)
{
    if (!parsed.empty() && at < parsed.back().position) {
        // A grid line between the two marks is the likelier cause than the mark itself.
        const std::string grid = gridLine > parsed.back().line
                                     ? "; the grid changed on line " + std::to_string(gridLine) + " between them"
                                     : "";
        error(number, "'" + TextFields::shown(written) + "' (@" + std::to_string(at) + ") is out of order: it comes before line " +
                          std::to_string(parsed.back().line) + " (@" + std::to_string(parsed.back().position) + ")" +
                          grid);
    }
    if (length > 0 && at >= length) {
        error(number, "'" + TextFields::shown(written) + "' (" + clockTime(at, rate) + ") is at or past the end of the music (" +
                          clockTime(length, rate) + "): it would never fire");
    }
    if (parsed.size() == std::size_t(maxMarks))
        error(number, "mark " + std::to_string(maxMarks + 1) + ": the player reads at most " +
                          std::to_string(maxMarks) + " marks");
    parsed.push_back({at, eventNumber, number});
}

void ScriptText::freezeGrid()
{
    if (gridMoved) return;
    gridMoved = true;
    frozenHaveBpm = haveBpm;
    frozenBpm = bpm;
    frozenBeatsPerBar = beatsPerBar;
    frozenOffset = anchorBytes;
}

bool ScriptText::firstGrid(Exact& tempo, std::int64_t& barBeats, Exact& offsetBytes, bool& moved) const
{
    moved = gridMoved;
    if (gridMoved ? !frozenHaveBpm : !haveBpm) return false;
    tempo = gridMoved ? frozenBpm : bpm;
    barBeats = gridMoved ? frozenBeatsPerBar : beatsPerBar;
    offsetBytes = gridMoved ? frozenOffset : anchorBytes;
    return true;
}

std::vector<std::uint8_t> ScriptText::toBytes() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(parsed.size() * 8);
    for (const Mark& mark : parsed) {
        const std::uint32_t event = std::uint32_t(mark.event);
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(mark.position >> (8 * i)));
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(event >> (8 * i)));
    }
    return bytes;
}

std::string ScriptText::clockTime(std::uint64_t position, int sampleRate)
{
    if (sampleRate <= 0) sampleRate = defaultSampleRate;
    return clock(position * 1000 / (std::uint64_t(sampleRate) * bytesPerFrame));
}

std::string ScriptText::formatTime(std::uint32_t position, int sampleRate)
{
    if (sampleRate <= 0) sampleRate = defaultSampleRate;
    const std::uint64_t r = std::uint64_t(sampleRate);
    if (position % bytesPerFrame != 0) return "@" + std::to_string(position);
    const std::uint64_t frames = position / bytesPerFrame;
    if (frames * 1000 % r == 0) return clock(frames * 1000 / r);
    // Milliseconds that are whole frames come every `step` ms.
    std::uint64_t a = r, b = 1000;
    while (b) {
        std::uint64_t t = a % b;
        a = b;
        b = t;
    }
    const std::uint64_t step = 1000 / a;
    std::uint64_t ms = frames * 1000 / r;
    ms -= ms % step;
    const std::uint64_t after = frames - ms * r / 1000;
    if (after <= maxFramesAfterClock) return clock(ms) + "+" + std::to_string(after);
    return "@" + std::to_string(position);
}

std::string ScriptText::format(const std::uint32_t* positions, const std::int32_t* events, int count, int sampleRate,
                               const std::string& header)
{
    std::string out = TextFields::comments(header);
    for (int i = 0; i < count; ++i) {
        std::string time = formatTime(positions[i], sampleRate);
        const EventName* name = eventName(events[i]);
        std::string line = time;
        line.resize(line.size() < 14 ? 14 : line.size() + 1, ' ');
        line += name ? name->name : std::to_string(events[i]);
        if (time[0] == '@') line += "  # " + clockTime(positions[i], sampleRate);
        out += line + "\n";
    }
    return out;
}
