#include "platform/ProcessPipe.h"

#include "platform/ProgramPath.h"
#include "platform/StopSignal.h"

#include <chrono>

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

namespace {
bool isProgramFile(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}
#else
#include "platform/BackgroundWork.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
bool isProgramFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}
}

ProcessPipe::~ProcessPipe() { finish(); }

bool ProcessPipe::start(const std::string& program, const std::vector<std::string>& arguments)
{
    resetForStart();
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        message = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        message = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return false;
    }
    // A program that dies early must give us EPIPE, not kill us.
    std::signal(SIGPIPE, SIG_IGN);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The program inherits the scheduling class of the thread that starts it (spawn's own
    // attribute takes no batch class), so this thread takes it for the moment of the start:
    // every thread the program starts has it from the beginning.
    int ownPolicy = -1;
    sched_param ownParameters{};
    if (background) {
        ownPolicy = sched_getscheduler(0);
        sched_getparam(0, &ownParameters);
        if (ownPolicy == -1 || !runAsBackgroundWork()) ownPolicy = -1;
    }
    pid_t pid = -1;
    int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    if (ownPolicy != -1) sched_setscheduler(0, ownPolicy, &ownParameters);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    if (result != 0) {
        message = "cannot start " + program + ": " + std::strerror(result);
        close(in[1]);
        close(out[0]);
        return false;
    }
    child = pid;
    input = in[1];
    // Writes wait in poll() instead, so that a stalled program is seen.
    fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
    outputReader = std::thread(&ProcessPipe::readOutput, this, out[0]);
    return true;
}

void ProcessPipe::readOutput(std::intptr_t source)
{
    const int descriptor = int(source);
    char buffer[1024];
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        keepOutput(buffer, std::size_t(got));
    }
    close(descriptor);
}

bool ProcessPipe::write(const void* data, std::size_t length)
{
    if (input < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t written = ::write(int(input), bytes, length);
        if (written > 0) {
            bytes += written;
            length -= std::size_t(written);
            lastActivity = nowNanoseconds();
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            message = std::strerror(errno);
            return false;
        }
        // The pipe is full: wait for room a little at a time, and look between the waits.
        pollfd room{int(input), POLLOUT, 0};
        if (::poll(&room, 1, 100) > 0) continue;
        if (repeatedStopSignal()) {
            message = "a second stop signal came while it took no input";
            stallSeen = true;
            return false;
        }
        const double idle = idleSeconds();
        if (stalled(idle)) {
            char text[160];
            std::snprintf(text, sizeof text, "it has taken no input and done no work for %.0f s (stopped?)", idle);
            message = text;
            stallSeen = true;
            return false;
        }
    }
    return true;
}

double ProcessPipe::idleSeconds()
{
    if (child > 0) {
        // Fields 14 and 15 of /proc/PID/stat, after the name in parentheses: user and system time.
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", int(child));
        if (std::FILE* stat = std::fopen(path, "r")) {
            char text[1024] = {};
            const std::size_t got = std::fread(text, 1, sizeof text - 1, stat);
            std::fclose(stat);
            text[got] = 0;
            const char* after = std::strrchr(text, ')');
            unsigned long long user = 0;
            unsigned long long system = 0;
            if (after && std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                                     &system) == 2) {
                const long long ticks = (long long)(user + system);
                // The first look knows nothing of before: the program counts as busy then.
                if (ticks != cpuTicks) lastActivity = nowNanoseconds();
                cpuTicks = ticks;
            }
        }
    }
    return double(nowNanoseconds() - lastActivity.load()) / 1e9;
}

std::string ProcessPipe::signalName(int number)
{
    struct Name {
        int number;
        const char* name;
    };
    static const Name names[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
                                 {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"},   {SIGKILL, "SIGKILL"}, {SIGSEGV, "SIGSEGV"},
                                 {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGBUS, "SIGBUS"},
                                 {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}};
    for (const Name& n : names) {
        if (n.number == number) return n.name;
    }
    return "signal " + std::to_string(number);
}

void ProcessPipe::closeInput()
{
    if (input >= 0) {
        close(int(input));
        input = -1;
    }
}

int ProcessPipe::reap(int status)
{
    child = -1;
    killedBy = status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (outputReader.joinable()) outputReader.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ProcessPipe::poll(int& exitCode)
{
    exitCode = -1;
    if (child <= 0) return true;
    int status = 0;
    pid_t got = waitpid(pid_t(child), &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR)) return false;
    exitCode = got == child ? reap(status) : reap(-1);
    return true;
}

int ProcessPipe::finish()
{
    closeInput();
    if (child <= 0) {
        if (outputReader.joinable()) outputReader.join();
        return -1;
    }
    int status = 0;
    while (waitpid(pid_t(child), &status, 0) < 0) {
        if (errno != EINTR) return reap(-1);
    }
    return reap(status);
}

void ProcessPipe::stop()
{
    closeInput();
    if (child > 0) kill(pid_t(-child), SIGKILL);
    finish();
}

void ProcessPipe::interrupt()
{
    if (child > 0) kill(pid_t(child), SIGTERM);
}

#endif

namespace {
constexpr std::size_t kOutputKept = 4096;
}

std::string ProcessPipe::findProgram(const std::string& name)
{
#ifdef _WIN32
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return "";
    const std::string file = name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0 ? name : name + ".exe";
    // A program shipped beside ours comes first, as Windows users expect.
    const std::string beside = programFolder();
    if (!beside.empty() && isProgramFile(beside + "\\" + file)) return beside + "\\" + file;
    const char separator = ';';
#else
    if (name.empty() || name.find('/') != std::string::npos) return "";
    const std::string& file = name;
    const char separator = ':';
#endif
    const char* path = std::getenv("PATH");
    if (!path) return "";
    const std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(separator, start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && isProgramFile(folder + "/" + file)) return folder + "/" + file;
        start = end + 1;
    }
    return "";
}

std::string ProcessPipe::commandLineWord(const std::string& word)
{
    bool plain = !word.empty();
    for (char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '/' || c == ',' || c == ':' || c == '=' || c == '+' || c == '@';
        plain = plain && (safe || (c == '\\' && isPathSeparator(c)));
    }
    if (plain) return word;
    std::string quoted;
#ifdef _WIN32
    // Inside double quotes a quote is escaped by a backslash, and backslashes are doubled
    // only before a quote.
    quoted += '"';
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
#else
    // Inside single quotes nothing is special but the quote itself.
    quoted += '\'';
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
#endif
    return quoted;
}

void ProcessPipe::resetForStart()
{
    finish();
    message.clear();
    killedBy = 0;
    stallSeen = false;
    cpuTicks = -1;
    lastActivity = nowNanoseconds();
    std::lock_guard<std::mutex> lock(outputMutex);
    outputTail.clear();
}

void ProcessPipe::keepOutput(const char* bytes, std::size_t size)
{
    lastActivity = nowNanoseconds();
    std::lock_guard<std::mutex> lock(outputMutex);
    outputTail.append(bytes, size);
    if (outputTail.size() > kOutputKept) outputTail.erase(0, outputTail.size() - kOutputKept);
}

std::int64_t ProcessPipe::nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ProcessPipe::stalled(double idle)
{
    return idle >= kStallSeconds || (pendingStopSignal() && idle >= kStallAfterSignalSeconds);
}

std::string ProcessPipe::writeFailure()
{
    if (stallSeen) return message;
    const std::string said = lastOutputLine();
    return said.empty() ? message : said;
}

std::string ProcessPipe::lastOutputLine()
{
    std::lock_guard<std::mutex> lock(outputMutex);
    std::size_t end = outputTail.find_last_not_of("\r\n \t");
    if (end == std::string::npos) return message;
    std::size_t begin = outputTail.find_last_of("\r\n", end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return outputTail.substr(begin, end + 1 - begin);
}
