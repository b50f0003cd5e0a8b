#pragma once

#include "platform/TcpClient.h"
#include "timeline/TrackTable.h"

#include <cstdint>
#include <string>

// The player's side of a sync editor's link (the editor is the server). TCP; the player
// sends "hello, synctracker!" and the editor answers "hello, demo!"; then the player asks for
// each track of its table in order (GET_TRACK: 2, name length u32, name), and the editor
// sends its cursor row, its pause state and the keys of each track. Integers are big-endian
// u32, values float32 bit patterns sent big-endian. From the editor:
//   0 SET_KEY     track, row, value, interpolation u8 (0 step, 1 linear, 2 smooth, 3 ramp)
//   1 DELETE_KEY  track, row            (a row without a key: nothing happens)
//   3 SET_ROW     row                   (the player sends it too, while it plays)
//   4 PAUSE       flag u8, 1 paused
//   5 SAVE_TRACKS
// A track's number is its place in the player's GET_TRACK order on that connection.
//
// Nothing here blocks: poll() is called once a frame, connects (again one second after a
// failure or a lost link, while the demo plays on), reads what has arrived, and acts on the
// whole messages only (a message may arrive split anywhere). A wrong greeting, an unknown
// command or a track number out of range ends the connection with one line on standard
// error saying why; the demo goes on and the link tries again. On each connection the
// tracks start empty and take the editor's keys.
class EditorLink {
public:
    enum class State { Off, Connecting, Connected, Lost };
    static constexpr std::uint16_t defaultPort = 1338;
    static constexpr double retrySeconds = 1.0;

    // What the messages taken by the last poll() asked for.
    struct Changes {
        bool connected = false;      // a connection was made (the tracks were emptied)
        bool rowSet = false;
        std::uint32_t row = 0;       // the last SET_ROW
        bool pauseSet = false;
        bool paused = false;         // the last PAUSE
        bool saveAsked = false;
        bool eventsEdited = false;
        std::uint32_t firstEventRow = 0;  // the earliest row of an event track edited
        bool pictureEdited = false;
    };

    EditorLink();
    virtual ~EditorLink();

    // "[HOST:]PORT" (HOST a loopback address, 127.0.0.1 unless given; PORT 1-65535); false
    // with the reason.
    static bool parseAddress(const std::string& text, std::string& host, std::uint16_t& port, std::string& why);

    // Starts linking to the editor (the first attempt is made by the next poll).
    void open(const std::string& host, std::uint16_t port);
    void close();
    // One frame's work; now is any steady clock in seconds.
    void poll(TrackTable& tracks, double now);
    const Changes& changes() const { return taken; }

    // While playing: sends the row the player is on when it differs from the last one sent
    // or received (so a row the editor set is never sent back).
    void playingAt(std::uint32_t row);

    State state() const { return current; }
    static const char* stateName(State state);
    // Why the link was last lost or refused ("" while all is well).
    const std::string& reason() const { return why; }
    int connectionCount() const { return connections; }
    int attemptCount() const { return attempts; }

private:
    void attempt(double now);
    void lose(const std::string& reason, bool protocol);
    void sendRequests();
    // Acts on whole messages from the start of the buffer; returns the bytes used.
    std::size_t takeMessages(TrackTable& tracks);

    TcpClient socket;
    std::string host = "127.0.0.1";
    std::uint16_t port = defaultPort;
    State current = State::Off;
    bool greeted = false;
    double lastAttempt = -1e300;
    std::string why;
    std::string lastSaid;
    Changes taken;
    bool haveRow = false;
    std::uint32_t lastRow = 0;
    int connections = 0;
    int attempts = 0;
    std::uint8_t buffer[4096];
    std::size_t buffered = 0;
};
