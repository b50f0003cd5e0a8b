#pragma once

#include "platform/FileWatcher.h"

#include <string>

class DemoDirector;
class MusicOutput;
class ReferenceTimeline;
class Transport;

// Live reload of the demo's data while it plays: what changes in escena/ is loaded again
// and the demo goes on at the same music time. The script text (actions.txt) is built into
// the marks and written to actions.bin, as marks-build would; tracks.txt reloads the
// picture's tracks; the marks file reloads the marks; a layer,
// flare or scene file runs the director's set-up again (the flare states drawn as at the
// first load); the music file is opened again. Each file is tried first on its own: one that
// cannot be read keeps the state it would replace, and what failed goes to standard error
// and to the overlay's message; the demo goes on.
class LiveReload {
public:
    virtual ~LiveReload();

    // Watches the folder (escena, relative to the data folder); false when it cannot.
    bool open(const char* folder);
    // Takes what changed since the last call and reloads it. True when something was
    // reloaded (the transport is then back at the music time it had).
    bool poll(DemoDirector& director, ReferenceTimeline& timeline, Transport& transport, MusicOutput& music);
    // The last failure, or null when the last reload went well.
    const char* message() const { return failure.empty() ? nullptr : failure.c_str(); }

private:
    bool tryFile(const std::string& name);
    // The marks file on disk holds the director's marks.
    bool sameMarks(const DemoDirector& director) const;
    // actions.txt built into the director's marks and written to actions.bin; false (and the
    // marks kept) when it cannot be read, has errors or gives the marks that play.
    bool buildScript(DemoDirector& director, std::uint32_t musicLength);
    void fail(const std::string& name, const std::string& reason);

    FileWatcher watcher;
    std::string folder;
    std::string failure;
};
