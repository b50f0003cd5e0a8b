/*
 * Applies what one poll of the editor link brought to the director, the timeline and the
 * transport. Within a frame the order matters: the row grid first, then the marks, the seek, the
 * pause, the redraw and the save, since later steps use what earlier ones set. The transport's own
 * frame should follow, as seeks and redraws requested here are drawn there, and then shown reports
 * the row reached.
 */
#include "viewer/SyncSession.h"

#include "director/DemoDirector.h"
#include "timeline/TrackFiles.h"
#include "viewer/ReferenceTimeline.h"
#include "viewer/Transport.h"

#include <cstdio>
#include <vector>

namespace {
constexpr double savedShownSeconds = 4.0;
}

SyncSession::SyncSession() = default;

SyncSession::~SyncSession() = default;

void SyncSession::open(const std::string& host, std::uint16_t port, int rowsPerBeat, const std::string& escena)
{
    rows = rowsPerBeat;
    folder = escena;
    link.open(host, port);
}

void SyncSession::frame(DemoDirector& director, ReferenceTimeline& timeline, Transport& transport, double now)
{
    if (!isOpen()) return;
    link.poll(director.tracks, now);
    const EditorLink::Changes& changes = link.changes();
    RowGrid& grid = director.trackRows;
    // Done before any row is converted below, because rowPosition depends on the grid's rows per
    // beat.
    if (changes.connected) grid.setRowsPerBeat(rows);

    if (changes.eventsEdited) {
        static std::vector<TrackTable::Mark> marks;
        int dropped = 0;
        director.tracks.eventMarks(grid, marks, dropped);
        if (dropped > 0)
            std::fprintf(stderr, "durvo: sync: %d event keys past the player's %d marks are left out\n", dropped,
                         ScriptMarks::capacity);
        // Sized to the capacity of ScriptMarks: the copy below has no bound of its own and relies
        // on eventMarks leaving out the keys past that number.
        std::uint32_t positions[ScriptMarks::capacity];
        std::int32_t events[ScriptMarks::capacity];
        for (std::size_t i = 0; i < marks.size(); ++i) {
            positions[i] = marks[i].position;
            events[i] = marks[i].event;
        }
        director.marks.setMarks(positions, events, int(marks.size()));
        const std::uint32_t from = grid.rowPosition(changes.firstEventRow);
        // Called after setMarks, so the timeline hears of the change when the new marks are
        // already in place, and before the seeks below.
        timeline.marksChanged(from);
        // A mark at or after `from` fires once the music is past it: when the frame shown is,
        // it may have fired differently, so the frame is run again.
        if (director.lastFrame.position > from && !changes.rowSet) {
            transport.seekToFrame(transport.currentFrame());
            ++rerunCount;
        }
    }
    if (changes.rowSet) transport.seekToFrame(timeline.frameFiringAt(grid.rowPosition(changes.row)));
    if (changes.pauseSet) transport.setPaused(changes.paused);
    // Tested after setPaused, so a pause from this same poll counts. While playing, the next frame
    // is drawn anyway.
    if (changes.pictureEdited && transport.isPaused()) transport.showAgain();
    if (changes.saveAsked) {
        std::string why;
        int dropped = 0;
        if (TrackFiles::save(folder, director.tracks, grid, why, dropped))
            saved = "saved the tracks to " + folder + "/ (actions.bin, actions.txt, tracks.txt)";
        else
            saved = "could not save the tracks: " + why;
        std::fprintf(stderr, "durvo: %s\n", saved.c_str());
        savedAt = now;
    }
}

void SyncSession::shown(DemoDirector& director, const Transport& transport)
{
    // Nothing is sent while paused, when the editor may be the one moving the row.
    if (!isOpen() || transport.isPaused()) return;
    link.playingAt(director.trackRows.rowOfPosition(director.lastFrame.position));
}

const char* SyncSession::status(double now)
{
    if (!isOpen()) return nullptr;
    // A fixed buffer: the overlay asks every frame.
    const bool lost = link.state() == EditorLink::State::Lost && !link.reason().empty();
    // savedAt starts at -1e300, so the difference is huge and no save text appears before the
    // first save. A save at 10.0 s shows until just before 14.0 s.
    const bool showSaved = now - savedAt < savedShownSeconds;
    // snprintf cuts a long reason or path to fit the buffer. The returned pointer is to this
    // member, so the next call overwrites the text.
    std::snprintf(line, sizeof line, "editor %s%s%s%s%s%s", EditorLink::stateName(link.state()), lost ? " (" : "",
                  lost ? link.reason().c_str() : "", lost ? ")" : "", showSaved ? "; " : "", showSaved ? saved.c_str() : "");
    return line;
}
