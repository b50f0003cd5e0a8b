#pragma once

#include <cstdint>
#include <string>

// An exclusive lock on a file of its own, held by one process at a time, so that two runs
// that would write the same output cannot both go on: the second is told at once, with the
// process that holds it. The lock file holds the holder's process id and host name. It is
// removed when released; a run that finds it removed under it (the holder let go at that
// moment) takes a new one, so only one holder ever stands on the name.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    virtual ~FileLock();

    // False when another process holds it (busy() then says so, and `problem` names the
    // holder) or the file cannot be made or locked (`problem`: the system's reason).
    bool acquire(const std::string& path, std::string& problem);
    bool busy() const { return heldElsewhere; }
    // Lets go and removes the file; nothing when not held. False when the file could not be
    // removed (errno says why); the lock is let go all the same.
    bool release();
    bool held() const { return descriptor >= 0; }
    const std::string& path() const { return name; }

private:
    int descriptor = -1;
    std::intptr_t handle = -1;  // Windows: the file's handle
    bool heldElsewhere = false;
    std::string name;
};

// "host-pid": what names this run's own temporaries, so that two runs never share one even
// on machines that share a folder.
std::string thisRunTag();
