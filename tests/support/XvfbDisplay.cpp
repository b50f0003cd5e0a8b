#include "support/XvfbDisplay.h"

#include "support/TestFiles.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

XvfbDisplay::XvfbDisplay(int width, int height) : screenWidth(width), screenHeight(height)
{
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t child = fork();
    if (child == 0) {
        // Dies with the test even when the test itself is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return;
    }
    pid = child;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
}

XvfbDisplay::~XvfbDisplay()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
}

std::string XvfbDisplay::xdotool(const std::string& arguments) const
{
    return runCommand("DISPLAY=" + name + " xdotool " + arguments + " 2>/dev/null").out;
}

std::vector<std::uint8_t> XvfbDisplay::screenshot() const
{
    CommandResult grab = runCommand("import -display " + name + " -window root -depth 8 rgb:- 2>/dev/null");
    std::vector<std::uint8_t> rgb(grab.out.begin(), grab.out.end());
    if (rgb.size() != static_cast<std::size_t>(screenWidth) * screenHeight * 3) rgb.clear();
    return rgb;
}

bool XvfbDisplay::savePng(const std::string& path) const
{
    return runCommand("import -display " + name + " -window root '" + path + "' 2>/dev/null").exitCode == 0;
}

bool XvfbDisplay::requestClose(const std::string& windowId) const
{
    // A client message as a window manager sends it, through libX11 from Python's ctypes.
    std::string script =
        "import ctypes,sys\n"
        "x=ctypes.CDLL('libX11.so.6')\n"
        "x.XOpenDisplay.restype=ctypes.c_void_p\n"
        "x.XInternAtom.restype=ctypes.c_ulong\n"
        "x.XInternAtom.argtypes=[ctypes.c_void_p,ctypes.c_char_p,ctypes.c_int]\n"
        "x.XSendEvent.argtypes=[ctypes.c_void_p,ctypes.c_ulong,ctypes.c_int,ctypes.c_long,ctypes.c_void_p]\n"
        "x.XFlush.argtypes=[ctypes.c_void_p]\n"
        "x.XCloseDisplay.argtypes=[ctypes.c_void_p]\n"
        "class E(ctypes.Structure):\n"
        " _fields_=[('type',ctypes.c_int),('serial',ctypes.c_ulong),('send_event',ctypes.c_int),"
        "('display',ctypes.c_void_p),('window',ctypes.c_ulong),('message_type',ctypes.c_ulong),"
        "('format',ctypes.c_int),('l',ctypes.c_long*5),('pad',ctypes.c_long*12)]\n"
        "d=x.XOpenDisplay(None)\n"
        "if not d: sys.exit(1)\n"
        "w=int(sys.argv[1])\n"
        "e=E();e.type=33;e.window=w;e.format=32\n"
        "e.message_type=x.XInternAtom(d,b'WM_PROTOCOLS',0)\n"
        "e.l[0]=x.XInternAtom(d,b'WM_DELETE_WINDOW',0);e.l[1]=0\n"
        "x.XSendEvent(d,w,0,0,ctypes.byref(e))\n"
        "x.XFlush(d);x.XCloseDisplay(d)\n";
    TestDir dir;
    std::string file = dir.file("close.py");
    writeBytes(file, std::vector<std::uint8_t>(script.begin(), script.end()));
    return runCommand("DISPLAY=" + name + " python3 '" + file + "' " + windowId).exitCode == 0;
}

int XvfbDisplay::pointerShown() const
{
    // The cursor image the server shows where the pointer is (XFixes), through Python's
    // ctypes like requestClose: a hidden pointer is an image with no opaque pixel.
    const std::string script =
        "import ctypes,sys\n"
        "x=ctypes.CDLL('libX11.so.6');f=ctypes.CDLL('libXfixes.so.3')\n"
        "x.XOpenDisplay.restype=ctypes.c_void_p\n"
        "class I(ctypes.Structure):\n"
        " _fields_=[('x',ctypes.c_short),('y',ctypes.c_short),('width',ctypes.c_ushort),('height',ctypes.c_ushort),"
        "('xhot',ctypes.c_ushort),('yhot',ctypes.c_ushort),('serial',ctypes.c_ulong),"
        "('pixels',ctypes.POINTER(ctypes.c_ulong)),('atom',ctypes.c_ulong),('name',ctypes.c_char_p)]\n"
        "f.XFixesGetCursorImage.restype=ctypes.POINTER(I)\n"
        "f.XFixesGetCursorImage.argtypes=[ctypes.c_void_p]\n"
        "d=x.XOpenDisplay(None)\n"
        "if not d: sys.exit(2)\n"
        "i=f.XFixesGetCursorImage(d)\n"
        "if not i: sys.exit(2)\n"
        "c=i.contents\n"
        "sys.exit(0 if any((c.pixels[k]>>24)&255 for k in range(c.width*c.height)) else 1)\n";
    TestDir dir;
    const std::string file = dir.file("pointer.py");
    writeBytes(file, std::vector<std::uint8_t>(script.begin(), script.end()));
    const int code = runCommand("DISPLAY=" + name + " python3 '" + file + "'").exitCode;
    return code == 0 ? 1 : code == 1 ? 0 : -1;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const std::string& workFolder,
                                     const std::string& display, const std::vector<std::string>& extraEnvironment)
    : folder(workFolder)
{
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(workFolder.c_str()) != 0) _exit(126);
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (display.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
        for (const std::string& e : extraEnvironment) {
            if (!e.empty() && e[0] == '-') {
                unsetenv(e.c_str() + 1);
            } else {
                putenv(const_cast<char*>(e.c_str()));
            }
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    processId = child;
}

BackgroundProgram::~BackgroundProgram()
{
    if (processId > 0 && running()) {
        kill(processId, SIGKILL);
        waitForExit(10);
    }
}

bool BackgroundProgram::running()
{
    if (finished || processId <= 0) return false;
    int status = 0;
    if (waitpid(processId, &status, WNOHANG) == processId) {
        finished = true;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int BackgroundProgram::waitForExit(double timeoutSeconds)
{
    waitUntil(timeoutSeconds, [this] { return !running(); });
    return finished ? exitStatus : -1;
}

void BackgroundProgram::sendSignal(int number)
{
    if (processId > 0 && running()) kill(processId, number);
}

std::string BackgroundProgram::standardError() const
{
    std::vector<std::uint8_t> bytes = readBytes(folder + "/stderr.txt");
    return std::string(bytes.begin(), bytes.end());
}

bool waitUntil(double timeoutSeconds, const std::function<bool()>& test)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        if (test()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
