// The Windows side of ProcessPipe: CreateProcess with pipes for the standard handles, in a
// new process group (a Ctrl-C at the console reaches only us) and in a job object, so that
// stop() ends the program and whatever it started.
#ifdef _WIN32
#include "platform/ProcessPipe.h"

#include <windows.h>

namespace {
HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// GetLastError() is read before any other system call can replace it, so this must be called
// straight after the call that failed. An error without a system text falls back to its number, as
// in "write: system error 5".
std::string systemError(const char* what)
{
    char text[256] = {};
    DWORD error = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    return std::string(what) + ": " + (length ? std::string(text, length) : "system error " + std::to_string(error));
}
}

// Waits with no time limit: destroying the object while the program runs blocks until the program
// ends. It also joins the reader thread, as a std::thread destroyed while joinable ends the
// process.
ProcessPipe::~ProcessPipe() { finish(); }

// The members child, input and job are set near the end, once the program is running, so every
// earlier return has to close the pipe handles made so far.
bool ProcessPipe::start(const std::string& program, const std::vector<std::string>& arguments)
{
    resetForStart();
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    // 1 << 20 asks for a 1 MiB buffer, so that the caller can run ahead of the program; the 0
    // below takes the system's default size.
    if (!CreatePipe(&inRead, &inWrite, &inherited, 1 << 20)) {
        message = systemError("cannot make a pipe");
        return false;
    }
    if (!CreatePipe(&outRead, &outWrite, &inherited, 0)) {
        message = systemError("cannot make a pipe");
        CloseHandle(inRead);
        CloseHandle(inWrite);
        return false;
    }
    // Only the program's ends are inherited.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    // Had the program inherited inWrite, it would hold its own input open and never see it end
    // after closeInput().
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);

    // The program's path comes first because the C runtime takes argv[0] from this line.
    std::string line = commandLineWord(program);
    for (const std::string& argument : arguments) line += " " + commandLineWord(argument);
    std::vector<char> commandLine(line.begin(), line.end());
    commandLine.push_back(0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    PROCESS_INFORMATION process{};
    // Suspended, so that it is in the job before it runs any code; a process it started earlier
    // would escape the job.
    DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | (background ? BELOW_NORMAL_PRIORITY_CLASS : 0);
    BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                  &startup, &process);
    if (!started) message = systemError(("cannot start " + program).c_str());
    // Our copies of the program's ends must go. With outWrite still open here the reader thread
    // would never see the output end, and with inRead open a write to a program that has ended
    // would not fail.
    CloseHandle(inRead);
    CloseHandle(outWrite);
    if (!started) {
        CloseHandle(inWrite);
        CloseHandle(outRead);
        return false;
    }
    HANDLE group = CreateJobObjectA(nullptr, nullptr);
    // A job is not required: without one job stays -1 and stop() ends the program alone. With one,
    // closing its last handle ends whatever still runs in it.
    if (group) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(group, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        if (!AssignProcessToJobObject(group, process.hProcess)) {
            CloseHandle(group);
            group = nullptr;
        }
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    child = reinterpret_cast<std::intptr_t>(process.hProcess);
    input = reinterpret_cast<std::intptr_t>(inWrite);
    job = group ? reinterpret_cast<std::intptr_t>(group) : -1;
    // The thread owns outRead from here and closes it. It has to keep reading while the program
    // runs, since a full output pipe would block the program.
    outputReader = std::thread(&ProcessPipe::readOutput, this, reinterpret_cast<std::intptr_t>(outRead));
    return true;
}

void ProcessPipe::readOutput(std::intptr_t source)
{
    HANDLE pipe = handleOf(source);
    char buffer[1024];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) keepOutput(buffer, got);
    CloseHandle(pipe);
}

bool ProcessPipe::write(const void* data, std::size_t length)
{
    if (input < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // WriteFile takes a 32-bit length, so a block goes out in pieces of at most 1 GiB: 2.5 GiB
        // takes pieces of 1, 1 and 0.5.
        DWORD chunk = length > (1u << 30) ? (1u << 30) : DWORD(length);
        DWORD written = 0;
        if (!WriteFile(handleOf(input), bytes, chunk, &written, nullptr)) {
            DWORD error = GetLastError();
            // Both codes mean that the reading end is gone; the text is the one Linux gives for
            // EPIPE.
            message = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ? "Broken pipe" : systemError("write");
            return false;
        }
        bytes += written;
        length -= written;
        lastActivity = nowNanoseconds();
    }
    return true;
}

double ProcessPipe::idleSeconds()
{
    FILETIME created{}, ended{}, kernel{}, user{};
    if (child > 0 && GetProcessTimes(handleOf(child), &created, &ended, &kernel, &user)) {
        // The times count units of 100 ns, so dividing by 100000 gives ticks of 10 ms: 2500000
        // units, a quarter of a second, are 25 ticks. A changed count is taken as activity at this
        // moment, not at the time the work was done.
        const long long ticks = (long long)((ULARGE_INTEGER{{kernel.dwLowDateTime, kernel.dwHighDateTime}}.QuadPart +
                                             ULARGE_INTEGER{{user.dwLowDateTime, user.dwHighDateTime}}.QuadPart) /
                                            100000);
        if (ticks != cpuTicks) lastActivity = nowNanoseconds();
        cpuTicks = ticks;
    }
    return double(nowNanoseconds() - lastActivity.load()) / 1e9;
}

// Windows ends programs with exit codes, not signals.
std::string ProcessPipe::signalName(int number) { return "signal " + std::to_string(number); }

void ProcessPipe::closeInput()
{
    if (input >= 0) {
        CloseHandle(handleOf(input));
        input = -1;
    }
}

// Needs a valid child whose exit code has been read already, because its handle is closed first.
int ProcessPipe::reap(int status)
{
    CloseHandle(handleOf(child));
    child = -1;
    // Before the join: this ends any process left in the job, which could otherwise hold the
    // output pipe open and keep the reader thread, and so the join, waiting.
    if (job >= 0) CloseHandle(handleOf(job));
    job = -1;
    if (outputReader.joinable()) outputReader.join();
    return status;
}

// The real code is handed out once. reap() clears child, so a later call returns true with -1.
bool ProcessPipe::poll(int& exitCode)
{
    exitCode = -1;
    if (child <= 0) return true;
    if (WaitForSingleObject(handleOf(child), 0) == WAIT_TIMEOUT) return false;
    DWORD code = 0;
    // The code is read before reap() closes the handle. Large codes turn negative: 0xC0000005
    // becomes -1073741819.
    exitCode = reap(GetExitCodeProcess(handleOf(child), &code) ? int(code) : -1);
    return true;
}

int ProcessPipe::finish()
{
    // Must come before the wait, as a program that reads to the end of its input would otherwise
    // never finish.
    closeInput();
    if (child <= 0) {
        if (outputReader.joinable()) outputReader.join();
        return -1;
    }
    WaitForSingleObject(handleOf(child), INFINITE);
    DWORD code = 0;
    return reap(GetExitCodeProcess(handleOf(child), &code) ? int(code) : -1);
}

// Both ways of ending it give exit code 1. finish() then waits and reaps; its own closeInput()
// finds nothing left to close.
void ProcessPipe::stop()
{
    closeInput();
    if (child > 0) {
        if (job >= 0) TerminateJobObject(handleOf(job), 1);
        else TerminateProcess(handleOf(child), 1);
    }
    finish();
}

// The process id also names the group, because start() made the program the head of a new one.
// Nothing is waited for here: poll() or finish() still has to collect the program.
void ProcessPipe::interrupt()
{
    // Ctrl-Break to the program's own group is the Windows way to ask a console program
    // to end and clean up.
    if (child > 0) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetProcessId(handleOf(child)));
}
#endif
