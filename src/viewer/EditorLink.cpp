/*
 * Keeps the player's connection to a sync editor and turns the editor's messages into edits of a
 * TrackTable. open() only records the address; poll() then connects, checks the greeting, requests
 * the tracks and gathers bytes in a buffer, from which takeMessages acts on whole messages. What a
 * poll changed is collected in one Changes record, which the next poll empties, so it has to be
 * read in between. Failures go through lose(), which closes the socket and leaves the retry to a
 * later poll.
 */
#include "viewer/EditorLink.h"

#include <cstdio>
#include <cstring>

namespace {
const char clientGreeting[] = "hello, synctracker!";
const char serverGreeting[] = "hello, demo!";
// The terminating zero is left out, as it is not part of the greeting on the wire.
constexpr std::size_t clientGreetingSize = sizeof clientGreeting - 1;
constexpr std::size_t serverGreetingSize = sizeof serverGreeting - 1;

enum Command : std::uint8_t { SetKey = 0, DeleteKey = 1, GetTrack = 2, SetRow = 3, Pause = 4, SaveTracks = 5 };

std::uint32_t readU32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, because a byte shifted by 24 as a plain int could
    // reach the sign bit. The bytes 0, 0, 1, 2 give 258.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

void putU32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value >> 24);
    p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8);
    p[3] = std::uint8_t(value);
}

// The payload size of a command from the editor, -1 for a command it does not send.
int payloadOf(std::uint8_t command)
{
    // A key is track, row and value of 4 bytes each plus 1 for the interpolation, 13 in all.
    // GetTrack goes only from player to editor, so it counts as unknown here.
    switch (command) {
    case SetKey: return 13;
    case DeleteKey: return 8;
    case SetRow: return 4;
    case Pause: return 1;
    case SaveTracks: return 0;
    default: return -1;
    }
}
}

EditorLink::EditorLink() = default;

EditorLink::~EditorLink() = default;

bool EditorLink::parseAddress(const std::string& text, std::string& hostOut, std::uint16_t& portOut, std::string& reason)
{
    std::string hostPart = "127.0.0.1";
    std::string portPart = text;
    // The last colon splits host from port, so "[::1]:1338" gives "[::1]", whose brackets are then
    // removed. Text without a colon is a port alone.
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        hostPart = text.substr(0, colon);
        portPart = text.substr(colon + 1);
        if (hostPart.size() >= 2 && hostPart.front() == '[' && hostPart.back() == ']')
            hostPart = hostPart.substr(1, hostPart.size() - 2);
    }
    unsigned long value = 0;
    // Five digits are enough for 65535, and the limit means that an accepted value cannot have
    // overflowed.
    bool digits = !portPart.empty() && portPart.size() <= 5;
    for (char c : portPart) {
        if (c < '0' || c > '9') digits = false;
        else value = value * 10 + unsigned(c - '0');
    }
    if (!digits || value < 1 || value > 65535) {
        reason = "'" + portPart + "' is not a port (1-65535)";
        return false;
    }
    if (!TcpClient::isLoopbackHost(hostPart)) {
        reason = "'" + hostPart + "' is not an address of this machine: the editor runs here (127.0.0.1, ::1, localhost)";
        return false;
    }
    // The outputs are written only once both parts have passed, so a refusal leaves them as they
    // were.
    hostOut = hostPart;
    portOut = std::uint16_t(value);
    return true;
}

const char* EditorLink::stateName(State state)
{
    switch (state) {
    case State::Off: return "off";
    case State::Connecting: return "connecting";
    case State::Connected: return "connected";
    case State::Lost: return "lost";
    }
    return "off";
}

void EditorLink::open(const std::string& hostName, std::uint16_t portNumber)
{
    host = hostName;
    port = portNumber;
    current = State::Connecting;
    // So far back that the retry delay has passed whatever the clock reads, and the next poll can
    // try at once.
    lastAttempt = -1e300;
}

void EditorLink::close()
{
    socket.close();
    current = State::Off;
}

void EditorLink::attempt(double now)
{
    lastAttempt = now;
    ++attempts;
    // Bytes and greeting state of an earlier connection must not leak into this one. The link's
    // state stays as it is until the editor's greeting arrives.
    greeted = false;
    buffered = 0;
    std::string failure;
    if (!socket.connect(host, port, failure)) {
        lose(failure, false);
        return;
    }
    // The greeting goes at once: it waits in the socket's buffer until the connection is made.
    socket.send(reinterpret_cast<const std::uint8_t*>(clientGreeting), clientGreetingSize);
}

void EditorLink::lose(const std::string& reason, bool protocol)
{
    socket.close();
    greeted = false;
    buffered = 0;
    // Kept even when nothing is printed: an editor that is simply not running fails silently, but
    // reason() still tells why.
    why = reason;
    // Said once, not again on every retry that fails the same way.
    if (reason != lastSaid && (protocol || current == State::Connected)) {
        std::fprintf(stderr, "durvo: sync editor at %s:%u: %s; the demo goes on\n", host.c_str(), unsigned(port),
                     reason.c_str());
        lastSaid = reason;
    }
    // Changed last, because the test above needs to know whether the link was up.
    current = current == State::Off ? State::Off : State::Lost;
}

void EditorLink::sendRequests()
{
    std::uint8_t message[5 + 64];
    // The order is the protocol: the editor numbers tracks by these requests, and takeMessages
    // uses that number as the table index. Skipping or reordering one would send keys to the wrong
    // track.
    for (int i = 0; i < TrackTable::trackCount; ++i) {
        const char* name = TrackTable::info(i)->name;
        const std::size_t length = std::strlen(name);
        message[0] = GetTrack;
        putU32(message + 1, std::uint32_t(length));
        std::memcpy(message + 5, name, length);
        socket.send(message, 5 + length);
    }
}

void EditorLink::poll(TrackTable& tracks, double now)
{
    taken = Changes{};
    if (current == State::Off) return;
    if (socket.state() == TcpClient::State::Closed) {
        // attempt() stamps the time, so failed connections are at least retrySeconds apart.
        if (now - lastAttempt < retrySeconds) return;
        attempt(now);
        if (socket.state() == TcpClient::State::Closed) return;
    }
    if (socket.poll() == TcpClient::State::Closed) {
        lose(socket.error(), false);
        return;
    }
    if (socket.state() != TcpClient::State::Connected) return;
    if (!socket.flush()) {
        lose(socket.error(), false);
        return;
    }
    // A bounded amount a frame, so that a flood cannot hold the frame.
    for (int reads = 0; reads < 16; ++reads) {
        // New bytes go behind what is left of a split message. With 16 reads into 4096 bytes, a
        // poll takes at most 64 KiB.
        const long got = socket.receive(buffer + buffered, sizeof buffer - buffered);
        if (got < 0) {
            lose(socket.error(), false);
            return;
        }
        if (got == 0) break;
        buffered += std::size_t(got);
        if (!greeted) {
            // The greeting may arrive in pieces; they stay in the buffer until all 12 bytes are
            // there.
            if (buffered < serverGreetingSize) continue;
            if (std::memcmp(buffer, serverGreeting, serverGreetingSize) != 0) {
                lose("it did not answer the greeting with 'hello, demo!'", true);
                return;
            }
            greeted = true;
            current = State::Connected;
            ++connections;
            why.clear();
            lastSaid.clear();
            haveRow = false;
            // The editor is about to send its keys, so old ones must not remain. Both kinds of
            // track are reported as edited, events from row 0, since emptying them is a change
            // too.
            tracks.clear();
            taken.connected = true;
            taken.eventsEdited = true;
            taken.firstEventRow = 0;
            taken.pictureEdited = true;
            // The first messages may have come in the same read as the greeting, so what follows
            // it is kept and handled below.
            std::memmove(buffer, buffer + serverGreetingSize, buffered - serverGreetingSize);
            buffered -= serverGreetingSize;
            sendRequests();
        }
        const std::size_t used = takeMessages(tracks);
        // A result of 0 can mean no whole message yet or a link just ended; the socket's state
        // tells them apart.
        if (socket.state() == TcpClient::State::Closed) return;
        // What remains is less than one message, at most 13 bytes of a 14-byte SET_KEY, so the
        // next read has room.
        std::memmove(buffer, buffer + used, buffered - used);
        buffered -= used;
    }
}

std::size_t EditorLink::takeMessages(TrackTable& tracks)
{
    std::size_t at = 0;
    while (at < buffered) {
        const std::uint8_t command = buffer[at];
        const int payload = payloadOf(command);
        if (payload < 0) {
            lose("unknown command " + std::to_string(command), true);
            return 0;
        }
        if (buffered - at < std::size_t(1 + payload)) break;
        const std::uint8_t* p = buffer + at + 1;
        // Moved on before the message is handled, so the continue below cannot meet the same
        // message again.
        at += std::size_t(1 + payload);
        if (command == SetKey || command == DeleteKey) {
            const std::uint32_t track = readU32(p);
            const std::uint32_t row = readU32(p + 4);
            if (track >= std::uint32_t(TrackTable::trackCount)) {
                lose("track " + std::to_string(track) + " does not exist (the player asked for " +
                         std::to_string(TrackTable::trackCount) + ")",
                     true);
                return 0;
            }
            SyncTrack& keys = tracks.track(int(track));
            bool changed = false;
            if (command == SetKey) {
                const std::uint32_t bits = readU32(p + 8);
                float value;
                std::memcpy(&value, &bits, sizeof value);
                const std::uint8_t kind = p[12];
                // Checked before the cast, so no value outside the four interpolations gets into a
                // key.
                if (kind > 3) {
                    lose("interpolation " + std::to_string(kind) + " is not 0-3", true);
                    return 0;
                }
                changed = keys.setKey({row, value, SyncTrack::Interpolation(kind)});
                if (!changed)
                    std::fprintf(stderr, "durvo: sync: %s holds %zu keys, no more; the key on row %u is left out\n",
                                 TrackTable::info(int(track))->name, SyncTrack::maxKeys, row);
            } else {
                changed = keys.deleteKey(row);
            }
            if (!changed) continue;
            if (TrackTable::isEventTrack(int(track))) {
                // The first edit of a poll sets the row and later ones only lower it: rows 40, 16
                // and 90 give 16. Comparing alone would not do, as the field starts at 0.
                if (!taken.eventsEdited || row < taken.firstEventRow) taken.firstEventRow = row;
                taken.eventsEdited = true;
            } else {
                taken.pictureEdited = true;
            }
        } else if (command == SetRow) {
            taken.rowSet = true;
            taken.row = readU32(p);
            // Remembered as if it had been sent, so playingAt does not echo the editor's own row
            // back.
            haveRow = true;
            lastRow = taken.row;
        } else if (command == Pause) {
            taken.pauseSet = true;
            taken.paused = p[0] != 0;
        } else if (command == SaveTracks) {
            taken.saveAsked = true;
        }
    }
    return at;
}

void EditorLink::playingAt(std::uint32_t row)
{
    // A new connection clears haveRow, so its first row is sent even if it equals the last one of
    // the old link.
    if (current != State::Connected || (haveRow && row == lastRow)) return;
    std::uint8_t message[5] = {SetRow};
    putU32(message + 1, row);
    if (!socket.send(message, sizeof message)) {
        lose(socket.error(), false);
        return;
    }
    // Set only after a successful send, so a row that failed to go out is not taken as known to
    // the editor.
    haveRow = true;
    lastRow = row;
}
