/*
 * Both questions are put to standard error itself, so redirecting standard output changes neither
 * answer.
 */
#include "platform/Terminal.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <io.h>

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return 80;
}
#else
#include <sys/ioctl.h>
#include <unistd.h>

bool standardErrorIsTerminal() { return isatty(2) == 1; }

int terminalColumns()
{
    struct winsize size {};
    // A successful call can still report 0 columns.
    if (ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}
#endif
