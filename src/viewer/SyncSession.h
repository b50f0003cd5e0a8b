#pragma once

#include "timeline/DemoFiles.h"
#include "viewer/EditorLink.h"

#include <chrono>
#include <cstdint>
#include <string>

class DemoDirector;
class ReferenceTimeline;
class Transport;

// The player under a sync editor: each frame it takes the editor's messages through the link
// and turns them into the player's acts. SET_ROW seeks the reference timeline to the first
// frame past the row's time (where the row's marks fire); PAUSE pauses or plays; a key on an
// event track rebuilds the marks from the event tracks at once, and when the changed rows lie
// before the frame shown the timeline runs again to it from the nearest snapshot that holds;
// a key on a picture track shows in the next frame drawn; SAVE_TRACKS writes escena's
// actions.bin, actions.txt and tracks.txt, each atomically. While the demo plays, the row it
// is on goes to the editor when it changes.
class SyncSession {
public:
    SyncSession();
    virtual ~SyncSession();

    // Links to the editor with rows of rowsPerBeat on the script's grid; escena: where SAVE
    // writes.
    void open(const std::string& host, std::uint16_t port, int rowsPerBeat, const std::string& escena);
    bool isOpen() const { return link.state() != EditorLink::State::Off; }
    void close() { link.close(); }
    // One frame, before the transport's; now: a steady clock in seconds.
    void frame(DemoDirector& director, ReferenceTimeline& timeline, Transport& transport, double now);
    // After the transport's frame: the row shown goes to the editor while playing.
    void shown(DemoDirector& director, const Transport& transport);

    const EditorLink& editor() const { return link; }
    // The line for the overlay: the link's state, and for a few seconds what SAVE did.
    const char* status(double now);
    // How many times the marks were rebuilt and the timeline run again for an edit (for tests
    // and the benchmark).
    int reruns() const { return rerunCount; }

private:
    EditorLink link;
    int rows = 8;
    std::string folder = DemoFiles::folder;
    std::string saved;
    double savedAt = -1e300;
    char line[320] = {};
    int rerunCount = 0;
};
