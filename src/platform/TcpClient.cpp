/*
 * Keeps one non-blocking TCP connection to a loopback address. connect() begins it, and poll()
 * must then be called until the state leaves Connecting, since sending and receiving do not
 * advance it. send() appends to a fixed buffer that flush() empties as far as the socket allows,
 * so bytes left over wait for the next send() or flush(). Failures on an open connection go
 * through fail(), which records the reason and closes, dropping unsent bytes. The two platform
 * halves follow the same rules with their own socket calls.
 */
#include "platform/TcpClient.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace {
// The address of a loopback host; false for any other.
bool loopbackAddress(const std::string& host, sockaddr_storage& address, socklen_t& size)
{
    std::memset(&address, 0, sizeof address);
    // No name is looked up: "localhost" becomes the IPv4 address, and any other name fails both
    // parses below.
    const std::string name = host == "localhost" ? "127.0.0.1" : host;
    sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (inet_pton(AF_INET, name.c_str(), &v4->sin_addr) == 1) {
        if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127) return false;
        v4->sin_family = AF_INET;
        size = sizeof(sockaddr_in);
        return true;
    }
    sockaddr_in6* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET6, name.c_str(), &v6->sin6_addr) == 1) {
        if (!IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return false;
        v6->sin6_family = AF_INET6;
        size = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}
}

TcpClient::TcpClient() = default;

TcpClient::~TcpClient() { close(); }

bool TcpClient::isLoopbackHost(const std::string& host)
{
    sockaddr_storage address;
    socklen_t size = 0;
    return loopbackAddress(host, address, size);
}

// close() leaves reason alone, so it can still be read afterwards, until the next connect() clears
// it.
void TcpClient::fail(const std::string& why)
{
    reason = why;
    close();
}

// True means the message was accepted, not that it has left: part or all of it may still wait in
// pending.
bool TcpClient::send(const std::uint8_t* data, std::size_t size)
{
    if (current == State::Closed) return false;
    // A message that does not fit is never cut. The connection ends instead, so the other side
    // gets no later message after a gap.
    if (pendingSize + size > maxPending) {
        fail("the other side takes nothing: more than " + std::to_string(maxPending) + " bytes wait to be sent");
        return false;
    }
    // Behind waiting bytes, or before the connection is made, the message waits whole.
    std::memcpy(pending + pendingSize, data, size);
    pendingSize += size;
    return flush();
}

#ifdef _WIN32
namespace {
// Winsock is started once, when the first connection is asked for, and left to the end.
bool socketsStarted()
{
    // The result is kept, so a failed start is not tried again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::string socketError(int code)
{
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(code), 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
    return length ? std::string(text, length) : "socket error " + std::to_string(code);
}

SOCKET socketOf(std::intptr_t handle) { return SOCKET(handle); }
}

// True means connected or still connecting. False puts the cause in why, not in reason. An earlier
// connection is closed first, even when the new host is then refused.
bool TcpClient::connect(const std::string& host, std::uint16_t port, std::string& why)
{
    close();
    reason.clear();
    sockaddr_storage address;
    socklen_t size = 0;
    if (!loopbackAddress(host, address, size)) {
        why = "'" + host + "' is not an address on this machine (127.x.x.x, ::1 or localhost)";
        return false;
    }
    if (!socketsStarted()) {
        why = "Windows sockets did not start";
        return false;
    }
    if (address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
    else
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
    const SOCKET s = ::socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        why = socketError(WSAGetLastError());
        return false;
    }
    // Set before connecting, so that ::connect() returns at once with WSAEWOULDBLOCK instead of
    // waiting.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    // Stored before ::connect(), so that close() can release the socket if that fails.
    handle = std::intptr_t(s);
    pendingSize = 0;
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), size) == 0) {
        current = State::Connected;
        return true;
    }
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
        why = socketError(error);
        close();
        return false;
    }
    current = State::Connecting;
    return true;
}

TcpClient::State TcpClient::poll()
{
    if (current != State::Connecting) return current;
    // Without waiting: writable once the connection is made, in the exception set when it failed.
    const SOCKET s = socketOf(handle);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval now{0, 0};
    // Windows ignores the first argument, and the zero timeout makes select() return at once. With
    // neither set marked the state stays Connecting.
    if (::select(0, nullptr, &writable, &failed, &now) == SOCKET_ERROR) {
        fail(socketError(WSAGetLastError()));
    } else if (FD_ISSET(s, &failed)) {
        int error = 0;
        int length = sizeof error;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        // When the socket names no error, refusal is reported in its place.
        fail(socketError(error ? error : WSAECONNREFUSED));
    } else if (FD_ISSET(s, &writable)) {
        current = State::Connected;
    }
    return current;
}

// Returns the number of bytes read, 0 when nothing has come yet, or -1 once closed. capacity must
// be above 0, because a recv() result of 0 is taken as the other side closing.
long TcpClient::receive(std::uint8_t* buffer, std::size_t capacity)
{
    if (current != State::Connected) return current == State::Closed ? -1 : 0;
    // recv() takes an int, so a larger capacity is cut to the largest one.
    const int asked = capacity > 0x7fffffff ? 0x7fffffff : int(capacity);
    const int got = ::recv(socketOf(handle), reinterpret_cast<char*>(buffer), asked, 0);
    if (got > 0) return long(got);
    if (got == 0) {
        fail("the other side closed the connection");
        return -1;
    }
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return 0;
    fail(socketError(error));
    return -1;
}

bool TcpClient::flush()
{
    if (current != State::Connected) return current == State::Connecting;
    while (pendingSize > 0) {
        const int sent = ::send(socketOf(handle), reinterpret_cast<const char*>(pending), int(pendingSize), 0);
        // A full socket buffer is no failure: the rest stays in pending for a later flush().
        if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return true;
        if (sent <= 0) {
            fail(sent < 0 ? socketError(WSAGetLastError()) : "the connection takes nothing");
            return false;
        }
        // The unsent rest moves to the front: with 100 bytes waiting and 40 sent, the last 60 move
        // to offset 0, where send() appends behind them.
        std::memmove(pending, pending + sent, pendingSize - std::size_t(sent));
        pendingSize -= std::size_t(sent);
    }
    return true;
}

void TcpClient::close()
{
    if (handle >= 0) closesocket(socketOf(handle));
    handle = -1;
    current = State::Closed;
    pendingSize = 0;
}
#else
bool TcpClient::connect(const std::string& host, std::uint16_t port, std::string& why)
{
    close();
    reason.clear();
    sockaddr_storage address;
    socklen_t size = 0;
    if (!loopbackAddress(host, address, size)) {
        why = "'" + host + "' is not an address on this machine (127.x.x.x, ::1 or localhost)";
        return false;
    }
    if (address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
    else
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
    // Both flags are set as the socket is made. SOCK_CLOEXEC keeps it out of programs this process
    // starts, which could otherwise hold the connection open after close().
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    handle = fd;
    pendingSize = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0) {
        current = State::Connected;
        return true;
    }
    // EINPROGRESS is the normal answer of a non-blocking socket; poll() learns the outcome later.
    if (errno != EINPROGRESS) {
        why = std::strerror(errno);
        close();
        return false;
    }
    current = State::Connecting;
    return true;
}

TcpClient::State TcpClient::poll()
{
    if (current != State::Connecting) return current;
    const int fd = int(handle);
    // A zero-byte probe: a connection still being made says EAGAIN or ENOTCONN.
    sockaddr_storage peer;
    socklen_t size = sizeof peer;
    // getpeername() succeeds once the connection is made. Until then it fails, and SO_ERROR tells
    // an attempt still under way (0) from one that has failed.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
        current = State::Connected;
        return current;
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) failure = errno;
    // fail() sets the state to Closed, which the return below then reports.
    if (failure != 0 && failure != EINPROGRESS && failure != EALREADY) fail(std::strerror(failure));
    return current;
}

long TcpClient::receive(std::uint8_t* buffer, std::size_t capacity)
{
    if (current != State::Connected) return current == State::Closed ? -1 : 0;
    for (;;) {
        const ssize_t got = ::recv(int(handle), buffer, capacity, MSG_DONTWAIT);
        if (got > 0) return long(got);
        if (got == 0) {
            fail("the other side closed the connection");
            return -1;
        }
        // A signal handler can interrupt the call before any data is read; that says nothing about
        // the connection, so it is tried again.
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        fail(std::strerror(errno));
        return -1;
    }
}

bool TcpClient::flush()
{
    if (current != State::Connected) return current == State::Connecting;
    while (pendingSize > 0) {
        // Without MSG_NOSIGNAL, sending after the other side has gone raises SIGPIPE, which by
        // default ends the process; with it the call fails with EPIPE and reaches fail().
        const ssize_t sent = ::send(int(handle), pending, pendingSize, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (sent <= 0) {
            fail(sent < 0 ? std::strerror(errno) : "the connection takes nothing");
            return false;
        }
        std::memmove(pending, pending + sent, pendingSize - std::size_t(sent));
        pendingSize -= std::size_t(sent);
    }
    return true;
}

void TcpClient::close()
{
    // Descriptor 0 is valid, so -1 marks "none". The leading :: picks the system's close() over
    // this method, and resetting handle makes a second call harmless.
    if (handle >= 0) ::close(int(handle));
    handle = -1;
    current = State::Closed;
    pendingSize = 0;
}
#endif
