#include "platform/TcpClient.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// The address of a loopback host; false for any other.
bool loopbackAddress(const std::string& host, sockaddr_storage& address, socklen_t& size)
{
    std::memset(&address, 0, sizeof address);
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

void TcpClient::fail(const std::string& why)
{
    reason = why;
    close();
}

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
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
        current = State::Connected;
        return current;
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) failure = errno;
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

bool TcpClient::send(const std::uint8_t* data, std::size_t size)
{
    if (current == State::Closed) return false;
    if (pendingSize + size > maxPending) {
        fail("the other side takes nothing: more than " + std::to_string(maxPending) + " bytes wait to be sent");
        return false;
    }
    // Behind waiting bytes, or before the connection is made, the message waits whole.
    std::memcpy(pending + pendingSize, data, size);
    pendingSize += size;
    return flush();
}

void TcpClient::close()
{
    if (handle >= 0) ::close(int(handle));
    handle = -1;
    current = State::Closed;
    pendingSize = 0;
}

#else
// The Windows side has no sockets yet: every connection is refused with the reason, and the
// demo plays on from its files.
TcpClient::TcpClient() = default;
TcpClient::~TcpClient() = default;
bool TcpClient::isLoopbackHost(const std::string& host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}
bool TcpClient::connect(const std::string&, std::uint16_t, std::string& why)
{
    why = "this build has no sync editor link";
    return false;
}
TcpClient::State TcpClient::poll() { return current; }
long TcpClient::receive(std::uint8_t*, std::size_t) { return -1; }
bool TcpClient::send(const std::uint8_t*, std::size_t) { return false; }
bool TcpClient::flush() { return false; }
void TcpClient::close() { current = State::Closed; }
void TcpClient::fail(const std::string& why) { reason = why; }
#endif
