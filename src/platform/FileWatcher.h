#pragma once

// Watches the files of one folder (not its subfolders) for changes, without blocking: poll()
// gathers what happened since the last call, one entry per file name however often it
// changed. A file counts as changed when a writer closes it or it is moved or renamed in
// (so a half-written file is never reported), and as removed when it is deleted or moved
// out. The names live in fixed buffers: polling allocates nothing.
class FileWatcher {
public:
    static constexpr int kMaxChanges = 32;
    static constexpr int kMaxName = 256;

    virtual ~FileWatcher();

    // False, and nothing is watched, where the folder or the kernel's file events are not
    // available; the reason is on standard error.
    bool open(const char* folder);
    void close();
    // False again once the folder itself is deleted or moved away: the poll that sees it
    // says overflowed(), and open() may be tried again later.
    bool isOpen() const { return descriptor >= 0; }

    // Takes the events waiting since the last call and returns how many names changed.
    int poll();
    int changeCount() const { return count; }
    // Name (within the folder) of change i of the last poll, and whether its last event
    // removed the file.
    const char* changedName(int i) const;
    bool wasRemoved(int i) const;
    // The last poll lost events (the kernel's queue overflowed, more than kMaxChanges
    // names changed, or the folder went away): treat every file as changed.
    bool overflowed() const { return lost; }

private:
    void record(const char* name, bool removed);
    // Both sides: the folder itself went away; what the poll found stays, marked as lost.
    void markFolderGone();

    // The inotify descriptor and watch; on Windows descriptor is 1 while open and the
    // folder's handle, its event and the read buffer live in windowsState.
    struct WindowsState;
    int descriptor = -1;
    int watch = -1;
    WindowsState* windowsState = nullptr;
    int count = 0;
    bool lost = false;
    char names[kMaxChanges][kMaxName] = {};
    bool removedFlags[kMaxChanges] = {};
};
