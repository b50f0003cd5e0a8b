#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A TCP connection to a server on this machine that never blocks its caller: connecting,
// reading and writing all return at once. Only loopback addresses are taken (127.0.0.0/8,
// ::1, "localhost"). Writes go out whole in one call each when the socket takes them, and
// what it does not take waits in a small buffer for the next flush; Nagle's delay is off.
class TcpClient {
public:
    enum class State { Closed, Connecting, Connected };
    static constexpr std::size_t maxPending = 1u << 16;

    TcpClient();
    virtual ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // True for the host names connect() takes.
    static bool isLoopbackHost(const std::string& host);

    // Starts connecting; false with the reason when it cannot even start.
    bool connect(const std::string& host, std::uint16_t port, std::string& why);
    // Moves a connection in progress on: Connected once it is made, Closed (with the reason
    // in error()) when it failed.
    State poll();
    State state() const { return current; }

    // Takes what has arrived, up to capacity bytes: the count, 0 when nothing waits, -1 when
    // the connection has ended (closed, with the reason in error()).
    long receive(std::uint8_t* buffer, std::size_t capacity);
    // Sends the bytes in one write, keeping what the socket did not take for flush(); false
    // when the connection has ended or the buffer would overflow (closed then).
    bool send(const std::uint8_t* data, std::size_t size);
    bool flush();
    void close();
    const std::string& error() const { return reason; }

private:
    void fail(const std::string& why);

    std::intptr_t handle = -1;
    State current = State::Closed;
    std::string reason;
    std::uint8_t pending[maxPending];
    std::size_t pendingSize = 0;
};
