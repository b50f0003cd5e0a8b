#include "viewer/LiveReload.h"

#include "director/DemoDirector.h"
#include "timeline/DemoFiles.h"
#include "image/PixelBudget.h"
#include "layers2d/LayerFileReader.h"
#include "platform/CRandom.h"
#include "platform/DataFile.h"
#include "platform/FileStamp.h"
#include "platform/MessageBox.h"
#include "platform/Mp3Stream.h"
#include "platform/MusicOutput.h"
#include "scene3d/Scene3D.h"
#include "timeline/ScriptMarks.h"
#include "timeline/ScriptText.h"
#include "timeline/TrackFiles.h"
#include "timeline/TracksText.h"
#include "viewer/ReferenceTimeline.h"
#include "viewer/Transport.h"

#include <cstdio>
#include <cstring>

namespace {
bool endsWith(const std::string& text, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

enum class Kind { None, Marks, Script, Tracks, Setup, Music };

using File = DemoFiles::File;
using Use = DemoFiles::Use;

// What a file of escena/ is to the demo; None for files it does not read again (the loading
// picture is shown once, before the demo).
Kind kindOf(File file)
{
    switch (DemoFiles::use(file)) {
    case Use::Marks: return Kind::Marks;
    case Use::Script: return Kind::Script;
    case Use::Tracks: return Kind::Tracks;
    case Use::Music: return Kind::Music;
    case Use::SetUp: return Kind::Setup;
    case Use::StartUp: return Kind::None;
    }
    return Kind::None;
}

Kind kindOf(const std::string& name)
{
    File file{};
    return DemoFiles::find(name, file) ? kindOf(file) : Kind::None;
}
}

LiveReload::~LiveReload() = default;

bool LiveReload::open(const char* path)
{
    folder = path;
    for (File file : DemoFiles::all()) {
        paths[std::size_t(file)] = folder + "/" + DemoFiles::name(file);
        files[std::size_t(file)] = Watched{};
        files[std::size_t(file)].loaded = FileStamp::of(paths[std::size_t(file)].c_str());
    }
    watchedFolder = FileStamp::of(path);
    return watcher.open(path);
}

void LiveReload::fail(const std::string& name, const std::string& reason)
{
    failure = "reload of " + folder + "/" + name + " failed: " + reason + "; the old one stays";
    std::fprintf(stderr, "durvo: %s\n", failure.c_str());
}

// The file read on its own, as the loader would read it, before anything is replaced.
bool LiveReload::tryFile(const std::string& name)
{
    const std::string path = folder + "/" + name;
    const char* reason = nullptr;
    if (kindOf(name) == Kind::Music) {
        Mp3Stream music;
        std::string why;
        if (!music.open(path.c_str(), why)) {
            fail(name, why);
            return false;
        }
        return true;
    }
    std::FILE* file = openDataFile(path.c_str(), &reason);
    if (!file) {
        fail(name, reason ? reason : "cannot open it");
        return false;
    }
    bool good = true;
    std::string why;
    if (endsWith(name, ".h2d")) {
        LayerFileReader reader(file);
        reader.readHead();
        LayerRecord record;
        while (reader.nextRecord(record)) {
        }
        good = reader.ok() && reader.recordCount() > 0;
        why = reader.ok() ? "no pictures in it" : reader.damage();
    } else if (endsWith(name, ".h3d")) {
        Scene3D scene;
        const int boxes = MessageBox::shownCount();
        scene.loadH3DStream(file, path.c_str());
        good = scene.loadStatus != -1 && MessageBox::shownCount() == boxes;
        why = scene.loadError.empty() ? "not a scene file" : scene.loadError;
    } else if (kindOf(name) == Kind::Marks) {
        // The player reads every whole record and drops a cut-off one; a file caught half
        // written or damaged would take the marks away, so it keeps the old ones instead.
        const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
        good = size > 0 && size % ScriptMarks::recordSize == 0;
        why = size == 0 ? "no marks in it" : size < 0 ? "cannot read it" : "its last record is cut short";
    } else if (endsWith(name, ".dat")) {
        unsigned char head[2] = {};
        good = std::fread(head, 1, 2, file) == 2 && head[0] == 0xFF && head[1] == 0xD8;
        why = "not a JPEG picture";
    }
    std::fclose(file);
    if (!good) fail(name, why);
    return good;
}

void LiveReload::markAll(Clock::time_point now)
{
    for (File file : DemoFiles::all()) mark(file, now);
}

void LiveReload::mark(File file, Clock::time_point now)
{
    if (kindOf(file) == Kind::None) return;
    Watched& watched = files[std::size_t(file)];
    watched.pending = true;
    watched.seen = FileStamp::of(paths[std::size_t(file)].c_str());
    watched.since = now;
}

// A file is taken once it has kept its size and time for settleSeconds: a writer that closes
// and opens it again, or one copying a folder file by file, is done by then.
bool LiveReload::settled(File file, Clock::time_point now)
{
    Watched& watched = files[std::size_t(file)];
    const FileStamp stamp = FileStamp::of(paths[std::size_t(file)].c_str());
    if (!(stamp == watched.seen)) {
        watched.seen = stamp;
        watched.since = now;
        return false;
    }
    // A file that is gone waits, silently, for one to come back.
    return stamp.exists && now - watched.since >= std::chrono::duration<double>(settleSeconds);
}

bool LiveReload::follow(Clock::time_point now)
{
    if (watcher.isOpen()) {
        watcher.poll();
        if (watcher.overflowed()) {
            // Events were lost, or the folder went away: every file may have changed.
            markAll(now);
        } else {
            File file{};
            for (int i = 0; i < watcher.changeCount(); ++i)
                if (!watcher.wasRemoved(i) && DemoFiles::find(watcher.changedName(i), file)) mark(file, now);
        }
    }
    // The folder is followed by its name: one deleted or moved away is watched again once
    // one is back there. Its own events do not always tell (a deleted folder stays while a
    // file in it is still open, the music for one), so the name is looked at too.
    if (now >= nextLook) {
        nextLook = now + std::chrono::milliseconds(250);
        const FileStamp there = FileStamp::of(folder.c_str());
        if (watcher.isOpen() && !(there.exists && there.node == watchedFolder.node)) {
            watcher.close();
            markAll(now);
        }
        if (!watcher.isOpen() && FileStamp::isFolder(folder.c_str()) && watcher.open(folder.c_str())) {
            watchedFolder = there;
            markAll(now);
        }
    }
    for (const Watched& watched : files)
        if (watched.pending) return true;
    return false;
}

// Which waiting files have settled with something new in them; the set-up's files wait for
// one another, since the set-up reads them all.
bool LiveReload::takeSettled(Clock::time_point now, std::array<bool, DemoFiles::count>& ready)
{
    std::array<bool, DemoFiles::count> done{};
    bool setUpWaits = false;
    for (File file : DemoFiles::all()) {
        if (!files[std::size_t(file)].pending) continue;
        done[std::size_t(file)] = settled(file, now);
        setUpWaits = setUpWaits || (!done[std::size_t(file)] && kindOf(file) == Kind::Setup);
    }
    bool any = false;
    for (File file : DemoFiles::all()) {
        Watched& watched = files[std::size_t(file)];
        ready[std::size_t(file)] = false;
        if (!done[std::size_t(file)] || (setUpWaits && kindOf(file) == Kind::Setup)) continue;
        watched.pending = false;
        // The same file as before (a folder moved away and back) has nothing new.
        ready[std::size_t(file)] = !(watched.seen == watched.loaded);
        any = any || ready[std::size_t(file)];
    }
    return any;
}

bool LiveReload::poll(DemoDirector& director, ReferenceTimeline& timeline, Transport& transport, MusicOutput& music)
{
    if (folder.empty()) return false;
    const Clock::time_point now = Clock::now();
    if (!follow(now) || now < nextCheck) return false;
    nextCheck = now + std::chrono::milliseconds(50);
    std::array<bool, DemoFiles::count> ready{};
    if (!takeSettled(now, ready)) return false;

    // A box would stop the demo: while reloading, loaders report on standard error.
    MessageBox::setMode(MessageBox::Mode::Stderr);
    failure.clear();
    bool marks = false;
    bool script = false;
    bool tracks = false;
    bool setup = false;
    bool reopen = false;
    for (File file : DemoFiles::all()) {
        if (!ready[std::size_t(file)]) continue;
        const std::string name = DemoFiles::name(file);
        files[std::size_t(file)].loaded = files[std::size_t(file)].seen;
        const Kind kind = kindOf(file);
        if (kind == Kind::Script) {
            script = true;
            continue;
        }
        if (kind == Kind::Tracks) {
            tracks = true;
            continue;
        }
        if (!tryFile(name)) continue;
        // The marks file the script text was just built into holds the marks already shown.
        if (kind == Kind::Marks && sameMarks(director)) continue;
        marks = marks || kind == Kind::Marks;
        setup = setup || kind == Kind::Setup;
        reopen = reopen || kind == Kind::Music;
    }
    // The old state stays until the new one can load whole: a set-up file that changed
    // unseen (held open and cut short, say) keeps the set-up from running.
    for (File file : DemoFiles::all()) {
        const std::string name = DemoFiles::name(file);
        if (setup && kindOf(file) == Kind::Setup && !ready[std::size_t(file)] && !tryFile(name)) setup = false;
    }
    // A script text that builds is the demo's marks from now on, and its marks file with it;
    // one with errors keeps the marks shown.
    const bool built = script && buildScript(director, timeline.length());
    if (tracks) {
        std::vector<std::string> problems;
        TracksText::loadDemo(folder, director.tracks, director.trackRows, problems);
        for (const std::string& problem : problems) fail(DemoFiles::name(File::Tracks), problem);
    }
    if (!marks && !built && !setup && !reopen && !tracks) return false;

    const std::uint32_t at = transport.position();
    timeline.enter();
    if (marks && !built) director.loadScriptMarks((folder + "/" + DemoFiles::name(File::Marks)).c_str());
    marks = marks || built;
    if (setup) {
        // The flare states are drawn from the generator as at the first load.
        CRandom::instance().reset();
        // The set-up loads every picture again; the demo's budget counts what is loaded now.
        PixelBudget::demo().reset();
        director.releaseTextures();
        director.setup(director.setupWidth, director.setupHeight);
        director.enableTrail();
    }
    if (reopen) {
        const MusicOutput::Handle stream = music.createStream((folder + "/" + DemoFiles::name(File::Music)).c_str());
        music.start();
        music.play(stream);
        timeline.useLiveStream(stream, music.streamLength(stream));
    }
    // The picture's tracks are drawn at the time of each frame: nothing to run again.
    if (marks || setup || reopen) timeline.rebuild(-1, setup);
    transport.seekToPosition(at);
    transport.holdPause();
    std::fprintf(stderr, "durvo: reloaded%s%s%s%s\n", marks ? " the marks" : "", tracks ? " the tracks" : "",
                 setup ? " the scenes and layers" : "", reopen ? " the music" : "");
    return true;
}

bool LiveReload::sameMarks(const DemoDirector& director) const
{
    static ScriptMarks loaded;
    loaded.clear();
    MessageBox::setMode(MessageBox::Mode::Stderr);
    loaded.load((folder + "/" + DemoFiles::name(File::Marks)).c_str());
    return loaded.sameMarks(director.marks);
}

bool LiveReload::buildScript(DemoDirector& director, std::uint32_t musicLength)
{
    const std::string name = DemoFiles::name(File::MarksText);
    std::string text;
    std::string why;
    if (!TracksText::readFile(folder + "/" + name, ScriptText::maxTextBytes, text, why)) {
        fail(name, why);
        return false;
    }
    ScriptText script(ScriptText::defaultSampleRate, musicLength);
    if (!script.parse(text)) {
        const ScriptText::Message& first = script.errors().front();
        fail(name, "line " + std::to_string(first.line) + ": " + first.text +
                       (script.errors().size() > 1 ? " (and " + std::to_string(script.errors().size() - 1) + " more)" : ""));
        for (std::size_t i = 1; i < script.errors().size() && i < 20; ++i)
            std::fprintf(stderr, "durvo: %s/%s line %d: %s\n", folder.c_str(), name.c_str(), script.errors()[i].line,
                         script.errors()[i].text.c_str());
        return false;
    }
    std::vector<std::uint32_t> positions;
    std::vector<std::int32_t> events;
    for (const ScriptText::Mark& mark : script.marks()) {
        positions.push_back(mark.position);
        events.push_back(mark.event);
    }
    bool moved = false;
    director.trackRows.takeScript(text, moved);
    // The text of the marks that play already (a sync editor's save): nothing to run again.
    static ScriptMarks built;
    built.clear();
    built.setMarks(positions.data(), events.data(), int(positions.size()));
    if (built.sameMarks(director.marks)) return false;
    const std::vector<std::uint8_t> bytes = script.toBytes();
    const char* marksName = DemoFiles::name(File::Marks);
    if (!TrackFiles::writeWhole(folder + "/" + marksName, bytes.data(), bytes.size(), why)) {
        fail(name, std::string("cannot write ") + marksName + ": " + why);
        return false;
    }
    director.marks.clear();
    director.marks.setMarks(positions.data(), events.data(), int(positions.size()));
    return true;
}
