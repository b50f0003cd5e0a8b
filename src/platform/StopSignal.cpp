#include "platform/StopSignal.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {
volatile std::sig_atomic_t signalSeen = 0;
volatile std::sig_atomic_t repeatSeen = 0;
volatile std::sig_atomic_t holdRepeats = 0;
void (*restoreOnExit)() = nullptr;

void onStopSignal(int number)
{
    if (signalSeen && holdRepeats) {
        repeatSeen = number;
        return;
    }
    if (signalSeen) {
        // Asked twice: nobody takes messages (loading, a blocked box). Best effort restore.
        if (restoreOnExit) restoreOnExit();
        _exit(128 + number);
    }
    signalSeen = number;
}

void onCrashSignal(int number)
{
    if (restoreOnExit) restoreOnExit();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

#ifdef _WIN32
// Ctrl-C is SIGINT; Ctrl-Break (what ProcessPipe::interrupt sends a program), closing the
// console and the session's end are SIGTERM. The handler runs on a thread of its own.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    onStopSignal(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

// A crash the C runtime's signals do not see (an access violation off the main thread).
LONG WINAPI onCrash(EXCEPTION_POINTERS*)
{
    if (restoreOnExit) restoreOnExit();
    return EXCEPTION_CONTINUE_SEARCH;
}
#endif
}

void installStopSignalHandlers(void (*restore)())
{
    restoreOnExit = restore;
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    SetUnhandledExceptionFilter(onCrash);
#else
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGBUS, onCrashSignal);
#endif
    std::signal(SIGSEGV, onCrashSignal);
    std::signal(SIGFPE, onCrashSignal);
    std::signal(SIGILL, onCrashSignal);
    std::signal(SIGABRT, onCrashSignal);
}

int pendingStopSignal() { return signalSeen; }

void holdRepeatedStopSignals(bool hold) { holdRepeats = hold ? 1 : 0; }

int repeatedStopSignal() { return repeatSeen; }

void stopWithParent()
{
#ifndef _WIN32
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have gone before the request was made.
    if (getppid() == 1) raise(SIGTERM);
#endif
    // On Windows ProcessPipe starts every helper in a job that ends with its parent.
}
