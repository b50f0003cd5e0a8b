#include "platform/FileWatcher.h"

#include <cstring>

#ifndef _WIN32
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {
constexpr std::uint32_t kWritten = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr std::uint32_t kRemoved = IN_DELETE | IN_MOVED_FROM;
}

FileWatcher::~FileWatcher() { close(); }

bool FileWatcher::open(const char* folder)
{
    close();
    descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        std::fprintf(stderr, "durvo: cannot watch %s: %s\n", folder, std::strerror(errno));
        return false;
    }
    watch = inotify_add_watch(descriptor, folder,
                              kWritten | kRemoved | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (watch < 0) {
        std::fprintf(stderr, "durvo: cannot watch %s: %s\n", folder, std::strerror(errno));
        close();
        return false;
    }
    return true;
}

void FileWatcher::close()
{
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    watch = -1;
    count = 0;
    lost = false;
}

int FileWatcher::poll()
{
    count = 0;
    lost = false;
    if (descriptor < 0) return 0;
    alignas(inotify_event) char buffer[4096];
    bool folderGone = false;
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EAGAIN: nothing more waiting
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (at > got) break;
            if (event->mask & IN_Q_OVERFLOW) lost = true;
            if (event->wd == watch && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) folderGone = true;
            if (event->wd != watch || event->len == 0 || event->name[0] == '\0') continue;
            if (event->mask & IN_ISDIR) continue;
            if (event->mask & kWritten) record(event->name, false);
            else if (event->mask & kRemoved) record(event->name, true);
        }
    }
    if (folderGone) markFolderGone();
    return count;
}

#endif

void FileWatcher::markFolderGone()
{
    // What is there now is another folder, or none: the caller reloads and reopens.
    const int changes = count;
    close();
    count = changes;
    lost = true;
}

void FileWatcher::record(const char* name, bool removed)
{
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(names[i], name) == 0) {
            removedFlags[i] = removed;
            return;
        }
    }
    if (count == kMaxChanges || std::strlen(name) >= std::size_t(kMaxName)) {
        lost = true;
        return;
    }
    std::memcpy(names[count], name, std::strlen(name) + 1);
    removedFlags[count] = removed;
    ++count;
}

const char* FileWatcher::changedName(int i) const { return i >= 0 && i < count ? names[i] : ""; }

bool FileWatcher::wasRemoved(int i) const { return i >= 0 && i < count && removedFlags[i]; }
