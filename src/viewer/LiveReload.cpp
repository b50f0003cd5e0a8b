#include "viewer/LiveReload.h"

#include "director/DemoDirector.h"
#include "director/DemoFiles.h"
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

using File = DemoFiles::File;
using Use = DemoFiles::Use;

// What a file of escena/ is to a reload: the loading picture is shown once, before the
// demo, and the script text is the demo maker's, so neither reloads anything.
Use useOf(const std::string& name)
{
    File file{};
    if (!DemoFiles::find(name, file)) return Use::NotRead;
    return DemoFiles::use(file) == Use::StartUp ? Use::NotRead : DemoFiles::use(file);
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
    if (useOf(name) == Use::Music) {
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
    } else if (useOf(name) == Use::Marks) {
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
    if (useOf(DemoFiles::name(file)) == Use::NotRead) return;
    Watched& watched = files[std::size_t(file)];
    watched.pending = true;
    watched.seen = FileStamp::of(paths[std::size_t(file)].c_str());
    watched.since = now;
}

// A file is taken once it has kept its size and time for settleSeconds: a writer that closes
// and opens it again, or copies a folder file by file, is done by then.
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
    // A folder deleted or moved away is watched again, by its name, once one is back there.
    if (!watcher.isOpen() && now >= nextReopen) {
        nextReopen = now + std::chrono::milliseconds(250);
        if (FileStamp::isFolder(folder.c_str()) && watcher.open(folder.c_str())) markAll(now);
    }
    bool waiting = false;
    for (const Watched& watched : files) waiting = waiting || watched.pending;
    return waiting;
}

bool LiveReload::poll(DemoDirector& director, ReferenceTimeline& timeline, Transport& transport, MusicOutput& music)
{
    if (folder.empty()) return false;
    const Clock::time_point now = Clock::now();
    if (!follow(now) || now < nextCheck) return false;
    nextCheck = now + std::chrono::milliseconds(50);

    std::array<bool, DemoFiles::count> done{};
    bool setUpWaits = false;
    for (File file : DemoFiles::all()) {
        if (!files[std::size_t(file)].pending) continue;
        done[std::size_t(file)] = settled(file, now);
        setUpWaits = setUpWaits || (!done[std::size_t(file)] && DemoFiles::use(file) == Use::SetUp);
    }
    // The set-up reads every layer file, scene and flare: it waits until all of them settle.
    std::array<bool, DemoFiles::count> ready{};
    bool any = false;
    for (File file : DemoFiles::all()) {
        Watched& watched = files[std::size_t(file)];
        if (!done[std::size_t(file)] || (setUpWaits && DemoFiles::use(file) == Use::SetUp)) continue;
        watched.pending = false;
        // The same file as before (a folder moved away and back) has nothing new.
        ready[std::size_t(file)] = !(watched.seen == watched.loaded);
        any = any || ready[std::size_t(file)];
    }
    if (!any) return false;

    // A box would stop the demo: while reloading, loaders report on standard error.
    MessageBox::setMode(MessageBox::Mode::Stderr);
    failure.clear();
    bool marks = false;
    bool setup = false;
    bool reopen = false;
    for (File file : DemoFiles::all()) {
        if (!ready[std::size_t(file)] || !tryFile(DemoFiles::name(file))) continue;
        const Use use = DemoFiles::use(file);
        marks = marks || use == Use::Marks;
        setup = setup || use == Use::SetUp;
        reopen = reopen || use == Use::Music;
    }
    // The old state stays until the new one can load whole: a set-up file that changed
    // unseen (held open and cut short, say) keeps the set-up from running.
    for (File file : DemoFiles::all()) {
        if (setup && DemoFiles::use(file) == Use::SetUp && !ready[std::size_t(file)] && !tryFile(DemoFiles::name(file)))
            setup = false;
    }
    if (!marks && !setup && !reopen) return false;

    const std::uint32_t at = transport.position();
    timeline.enter();
    if (marks) director.loadScriptMarks(paths[std::size_t(File::Marks)].c_str());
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
        const MusicOutput::Handle stream = music.createStream(paths[std::size_t(File::Music)].c_str());
        music.start();
        music.play(stream);
        timeline.useLiveStream(stream, music.streamLength(stream));
    }
    for (File file : DemoFiles::all()) {
        const Use use = DemoFiles::use(file);
        if ((marks && use == Use::Marks) || (setup && use == Use::SetUp) || (reopen && use == Use::Music))
            files[std::size_t(file)].loaded = FileStamp::of(paths[std::size_t(file)].c_str());
    }
    timeline.rebuild(-1, setup);
    transport.seekToPosition(at);
    transport.holdPause();
    std::fprintf(stderr, "durvo: reloaded%s%s%s\n", marks ? " the marks" : "", setup ? " the scenes and layers" : "",
                 reopen ? " the music" : "");
    return true;
}
