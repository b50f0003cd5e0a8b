#include "TestSyncEditor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

std::uint32_t readU32(const std::string& s, std::size_t at)
{
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

int listenOn(std::uint16_t port, std::uint16_t& bound)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    bound = ntohs(address.sin_port);
    return fd;
}
}

TestSyncEditor::TestSyncEditor() { listener = listenOn(0, listenPort); }

TestSyncEditor::~TestSyncEditor()
{
    dropClient();
    stopListening();
}

void TestSyncEditor::stopListening()
{
    if (listener >= 0) ::close(listener);
    listener = -1;
}

bool TestSyncEditor::listenAgain()
{
    std::uint16_t bound = 0;
    listener = listenOn(listenPort, bound);
    return listener >= 0;
}

void TestSyncEditor::dropClient()
{
    if (client >= 0) ::close(client);
    client = -1;
}

void TestSyncEditor::service()
{
    if (client < 0 && listener >= 0) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            client = fd;
            ++accepted;
            received.clear();
            answered = false;
        }
    }
    if (client < 0) return;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got > 0) {
            received.append(chunk, std::size_t(got));
            continue;
        }
        if (got == 0) dropClient();
        break;
    }
    if (client >= 0 && greet && !answered && received.size() >= 19) {
        answered = true;
        sendRaw(std::vector<std::uint8_t>(greeting.begin(), greeting.end()));
    }
}

void TestSyncEditor::sendRaw(const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (client >= 0 && done < bytes.size()) {
        const ssize_t sent = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) break;
        done += std::size_t(sent);
    }
}

std::vector<std::string> TestSyncEditor::requestedTracks() const
{
    std::vector<std::string> names;
    std::size_t at = 19;
    while (at + 5 <= received.size() && received[at] == 2) {
        const std::uint32_t length = readU32(received, at + 1);
        if (at + 5 + length > received.size()) break;
        names.push_back(received.substr(at + 5, length));
        at += 5 + length;
    }
    return names;
}

std::vector<std::uint32_t> TestSyncEditor::rowsSent() const
{
    std::vector<std::uint32_t> rows;
    std::size_t at = 19;
    while (at < received.size()) {
        if (received[at] == 2 && at + 5 <= received.size()) {
            at += 5 + readU32(received, at + 1);
        } else if (received[at] == 3 && at + 5 <= received.size()) {
            rows.push_back(readU32(received, at + 1));
            at += 5;
        } else {
            break;
        }
    }
    return rows;
}

std::vector<std::uint8_t> TestSyncEditor::setKey(std::uint32_t track, std::uint32_t row, float value, std::uint8_t type)
{
    std::vector<std::uint8_t> out{0};
    putU32(out, track);
    putU32(out, row);
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
    out.push_back(type);
    return out;
}

std::vector<std::uint8_t> TestSyncEditor::deleteKey(std::uint32_t track, std::uint32_t row)
{
    std::vector<std::uint8_t> out{1};
    putU32(out, track);
    putU32(out, row);
    return out;
}

std::vector<std::uint8_t> TestSyncEditor::setRow(std::uint32_t row)
{
    std::vector<std::uint8_t> out{3};
    putU32(out, row);
    return out;
}

std::vector<std::uint8_t> TestSyncEditor::pause(bool paused) { return {4, std::uint8_t(paused ? 1 : 0)}; }

std::vector<std::uint8_t> TestSyncEditor::saveTracks() { return {5}; }
