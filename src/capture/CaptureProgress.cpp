/*
 * Reports frame counts on standard error, as one line redrawn in place on a terminal or as plain
 * lines when asked. Calls to frameDone are throttled by the time of the last report, and the flag
 * it sets tells clear whether a line needs erasing. The closing summary is printed in either mode,
 * even without a terminal. The plain format and parsePlainLine must change together.
 */
#include "capture/CaptureProgress.h"

#include "platform/Terminal.h"

#include <cstdio>

namespace {
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}

CaptureProgress::CaptureProgress(long long firstFrame, long long totalFrames, bool plainLines)
    : first(firstFrame), total(totalFrames), terminal(standardErrorIsTerminal()), plain(plainLines),
      start(std::chrono::steady_clock::now())
{
    line.assign(512, 0);
}

CaptureProgress::~CaptureProgress() = default;

void CaptureProgress::frameDone(long written, long long ran, int running)
{
    if (!terminal && !plain) return;
    double now = secondsSince(start);
    // shownAt starts at -1, so the first call always reports.
    if (now - shownAt < (plain ? 0.5 : 0.25)) return;
    shownAt = now;
    if (plain) {
        std::fprintf(stderr, "capture: %ld of %lld frames\n", written, total);
        std::fflush(stderr);
        return;
    }
    double rate = double(written) / (now > 0 ? now : 1);
    // With 300 of 900 frames after 10 s, the rate is 30 and 600 / 30 leaves 20 s.
    double left = rate > 0 ? double(total - written) / rate : 0;
    int width = terminalWidth();
    int length = 0;
    if (ran < first) {
        length = std::snprintf(line.data(), line.size(), "capture: drawing up to --from, frame %lld of %lld", ran,
                               first);
    } else if (running > 0) {
        length = std::snprintf(line.data(), line.size(), "capture: frame %ld of %lld, %d pieces drawing, %.1f fps, %.0f s left",
                               written, total, running, rate, left);
    } else {
        length = std::snprintf(line.data(), line.size(), "capture: frame %ld of %lld, %.1f fps, %.0f s left", written,
                               total, rate, left);
    }
    if (length >= width && ran >= first) {
        length = std::snprintf(line.data(), line.size(), "capture: %ld/%lld, %.0f s left", written, total, left);
    }
    if (length >= width) length = std::snprintf(line.data(), line.size(), "%ld/%lld", written, total);
    // The last column stays free: at width 80 at most 79 characters are shown.
    if (length >= width) length = width - 1;
    // Covers a failed snprintf and a width of 0, before length becomes an index.
    if (length < 0) length = 0;
    line[std::size_t(length)] = 0;
    // Clear to the end of the line, so that a shorter line leaves nothing of the last.
    std::fprintf(stderr, "\r%s\033[K", line.data());
    std::fflush(stderr);
    shown = true;
}

void CaptureProgress::clear()
{
    if (shown) std::fprintf(stderr, "\r\033[K");
    shown = false;
}

void CaptureProgress::finish(long written, const std::string& path, bool interrupted)
{
    double seconds = secondsSince(start);
    clear();
    std::fprintf(stderr, "capture: %s%ld frames written to %s (%.1f s, %.1f fps)\n", interrupted ? "interrupted; " : "",
                 written, path.c_str(), seconds, seconds > 0 ? double(written) / seconds : 0.0);
}

bool CaptureProgress::parsePlainLine(const std::string& text, long& written)
{
    long value = 0;
    long long all = 0;
    char tail = 0;
    // The final %c proves that "frame" matched too, which sscanf's count would otherwise not show;
    // a line cut short yields fewer than 3 and leaves written untouched.
    if (std::sscanf(text.c_str(), "capture: %ld of %lld frame%c", &value, &all, &tail) != 3 || tail != 's') return false;
    written = value;
    return true;
}

int CaptureProgress::terminalWidth() { return terminalColumns(); }
