#include "platform/StopSignal.h"

#include "platform/DisplayWindow.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

int pendingStopSignal()
{
    return DisplayWindow::pendingSignal();
}

void stopWithParent()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have gone before the request was made.
    if (getppid() == 1) raise(SIGTERM);
}
