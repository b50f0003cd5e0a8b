/*
 * Builds a file's stamp from a single stat() call; a path that cannot be read keeps the default
 * stamp, so two such stamps are equal.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>

FileStamp FileStamp::of(const char* path)
{
    FileStamp stamp;
    struct stat info {};
    if (stat(path, &info) != 0) return stamp;
    stamp.exists = true;
    stamp.node = std::uint64_t(info.st_ino);
    stamp.size = std::int64_t(info.st_size);
#ifdef _WIN32
    stamp.modified = std::int64_t(info.st_mtime) * 1000000000;
#else
    // 2 s and 5 ns give 2000000005.
    stamp.modified = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
#endif
    return stamp;
}

bool FileStamp::isFolder(const char* path)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
