// The Windows side of FileWatcher: ReadDirectoryChangesW on the folder, one overlapped read
// kept pending and collected without waiting.
#ifdef _WIN32
#include "platform/FileWatcher.h"

#include <windows.h>

#include <cstdio>

// The system writes into pending and buffer while a read is under way, so both must stay at one
// address; the object lives on the heap and is used again by later open() calls.
struct FileWatcher::WindowsState {
    HANDLE folder = INVALID_HANDLE_VALUE;
    OVERLAPPED pending{};
    bool reading = false;
    alignas(DWORD) unsigned char buffer[16384];
};

namespace {
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

bool startRead(HANDLE folder, OVERLAPPED& pending, unsigned char* buffer, DWORD size)
{
    ResetEvent(pending.hEvent);
    // FALSE leaves subfolders out. The result comes later, through the event in pending.
    return ReadDirectoryChangesW(folder, buffer, size, FALSE, kFilter, nullptr, &pending, nullptr) != 0;
}

void report(const char* folder)
{
    std::fprintf(stderr, "durvo: cannot watch %s: system error %lu\n", folder, GetLastError());
}
}

FileWatcher::~FileWatcher()
{
    // Ends the pending read first, because it writes into the memory freed next.
    close();
    delete windowsState;
}

bool FileWatcher::open(const char* folder)
{
    close();
    if (!windowsState) windowsState = new WindowsState;
    WindowsState& state = *windowsState;
    // Full sharing lets other programs go on writing, renaming and deleting here;
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened at all.
    state.folder = CreateFileA(folder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (state.folder == INVALID_HANDLE_VALUE) {
        report(folder);
        return false;
    }
    state.pending = OVERLAPPED{};
    state.pending.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!state.pending.hEvent || !startRead(state.folder, state.pending, state.buffer, sizeof state.buffer)) {
        // Before close(), whose calls could replace the last error.
        report(folder);
        close();
        return false;
    }
    state.reading = true;
    descriptor = 1;
    return true;
}

void FileWatcher::close()
{
    if (windowsState) {
        WindowsState& state = *windowsState;
        if (state.folder != INVALID_HANDLE_VALUE) {
            if (state.reading) {
                // CancelIo() reaches only reads started by the calling thread, so open(), poll()
                // and close() belong on one thread. The wait after it ends once the system is done
                // with the buffer.
                CancelIo(state.folder);
                DWORD ignored = 0;
                GetOverlappedResult(state.folder, &state.pending, &ignored, TRUE);
            }
            CloseHandle(state.folder);
        }
        if (state.pending.hEvent) CloseHandle(state.pending.hEvent);
        state.folder = INVALID_HANDLE_VALUE;
        state.pending = OVERLAPPED{};
        state.reading = false;
    }
    descriptor = -1;
    watch = -1;
    count = 0;
    lost = false;
}

int FileWatcher::poll()
{
    count = 0;
    lost = false;
    if (descriptor < 0 || !windowsState) return 0;
    WindowsState& state = *windowsState;
    bool folderGone = false;
    // Each finished read is taken and the next one started at once, until none is ready.
    while (state.reading && WaitForSingleObject(state.pending.hEvent, 0) == WAIT_OBJECT_0) {
        DWORD got = 0;
        // Stays false if the read failed or cannot be restarted, so close() does not wait for a
        // read that is not there.
        state.reading = false;
        if (!GetOverlappedResult(state.folder, &state.pending, &got, FALSE)) {
            folderGone = true;
            break;
        }
        // Zero bytes: more changed than the buffer held.
        if (got == 0) lost = true;
        for (DWORD at = 0; got > 0;) {
            const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(state.buffer + at);
            char name[kMaxName];
            // FileNameLength counts bytes: "a.txt" has 10, which is 5 characters. One byte of name
            // is left for the closing zero, and a name that does not fit returns 0 and sets lost.
            int length = WideCharToMultiByte(CP_ACP, 0, entry->FileName, int(entry->FileNameLength / sizeof(WCHAR)), name,
                                             kMaxName - 1, nullptr, nullptr);
            if (length <= 0) {
                lost = true;
            } else {
                name[length] = 0;
                // Windows reports writes as they happen, not when the writer closes the file;
                // a reload of a half-written file is followed by another once it is whole.
                record(name, entry->Action == FILE_ACTION_REMOVED || entry->Action == FILE_ACTION_RENAMED_OLD_NAME);
            }
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
        // The entries are recorded by now, as the new read reuses the buffer. Changes made between
        // two reads are kept by the system for the folder's handle.
        if (!startRead(state.folder, state.pending, state.buffer, sizeof state.buffer)) {
            folderGone = true;
            break;
        }
        state.reading = true;
    }
    if (folderGone) markFolderGone();
    return count;
}
#endif
