#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A small sync editor for the tests: a TCP server on 127.0.0.1 at an ephemeral port that
// speaks the editor's side of the protocol byte for byte. Non-blocking, so that one test
// thread can run it and the player's link in turns (service() between the link's polls).
class TestSyncEditor {
public:
    TestSyncEditor();
    virtual ~TestSyncEditor();

    std::uint16_t port() const { return listenPort; }
    // Accepts a waiting player, reads what it sent; answers the greeting when `greet` is set
    // (with `greeting` in its place when that is not empty).
    void service();
    bool hasClient() const { return client >= 0; }
    void dropClient();
    // Stops listening (connections are refused) / listens again on the same port.
    void stopListening();
    bool listenAgain();

    bool greet = true;
    std::string greeting = "hello, demo!";
    // Every byte the player sent on the current connection, greeting included.
    std::string received;
    int accepted = 0;

    // The track names the player asked for on this connection, in order.
    std::vector<std::string> requestedTracks() const;
    // The SET_ROW rows the player sent on this connection, in order.
    std::vector<std::uint32_t> rowsSent() const;

    void sendRaw(const std::vector<std::uint8_t>& bytes);
    static std::vector<std::uint8_t> setKey(std::uint32_t track, std::uint32_t row, float value, std::uint8_t type);
    static std::vector<std::uint8_t> deleteKey(std::uint32_t track, std::uint32_t row);
    static std::vector<std::uint8_t> setRow(std::uint32_t row);
    static std::vector<std::uint8_t> pause(bool paused);
    static std::vector<std::uint8_t> saveTracks();

private:
    int listener = -1;
    int client = -1;
    bool answered = false;
    std::uint16_t listenPort = 0;
};
