#pragma once

#include "timeline/DemoFiles.h"
#include "platform/FileStamp.h"
#include "platform/FileWatcher.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

class DemoDirector;
class MusicOutput;
class ReferenceTimeline;
class Transport;

// Live reload of the demo's data while it plays: what changes in escena/ is loaded again
// and the demo goes on at the same music time. The script text (actions.txt) is built into
// the marks and written to actions.bin, as marks-build would; tracks.txt reloads the
// picture's tracks; the marks file reloads the marks; a layer, flare or scene file runs the
// director's set-up again (the flare states drawn as at the first load); the music file is
// opened again, and the timeline takes its length.
//
// A file is read once it is complete: written and closed, or moved in, and then left alone
// (the same size and time) for settleSeconds; the set-up waits until every file it reads has
// settled. Each file is tried first on its own, and before a set-up every file it reads: one
// that cannot be read keeps the state it would replace, and what failed goes to standard
// error and to the overlay's message; the demo goes on. The folder is followed by its name:
// deleted and made again, or moved away and back, it is watched again, and what is new in it
// is loaded.
class LiveReload {
public:
    static constexpr double settleSeconds = 0.3;

    virtual ~LiveReload();

    // Watches the folder (escena, relative to the data folder); false when it cannot.
    bool open(const char* folder);
    // Takes what changed since the last call and reloads what has settled. True when
    // something was reloaded (the transport is then back at the music time it had).
    bool poll(DemoDirector& director, ReferenceTimeline& timeline, Transport& transport, MusicOutput& music);
    // The last failure, or null when the last reload went well.
    const char* message() const { return failure.empty() ? nullptr : failure.c_str(); }

private:
    using Clock = std::chrono::steady_clock;
    using File = DemoFiles::File;
    // A file of the demo as the watcher last saw it: its stamp when it was last loaded, and
    // while it waits to settle, its stamp and since when it has kept it.
    struct Watched {
        FileStamp loaded;
        FileStamp seen;
        Clock::time_point since{};
        bool pending = false;
    };

    // Takes the watcher's news (watching the folder again once it is back); true while a
    // file waits.
    bool follow(Clock::time_point now);
    void mark(File file, Clock::time_point now);
    void markAll(Clock::time_point now);
    bool settled(File file, Clock::time_point now);
    bool takeSettled(Clock::time_point now, std::array<bool, DemoFiles::count>& ready);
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
    std::array<std::string, DemoFiles::count> paths;
    std::array<Watched, DemoFiles::count> files{};
    FileStamp watchedFolder;
    Clock::time_point nextLook{};
    Clock::time_point nextCheck{};
};
