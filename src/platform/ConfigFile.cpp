#include "platform/ConfigFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool validName(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool validValue(const std::string& value)
{
    if (value.size() > 256) return false;
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Each missing folder of path, from the top; false with errno set on the first failure.
bool makeFolders(const std::string& path)
{
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) return true;
    }
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}
}

ConfigFile::~ConfigFile() = default;

std::string ConfigFile::folder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The base directory specification ignores a relative path here.
    if (config && config[0] == '/') return std::string(config) + "/durvo";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/durvo";
    return {};
}

bool ConfigFile::load(const std::string& path, std::string& problem)
{
    entries.clear();
    found = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    found = true;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        problem = "not a regular file";
        return false;
    }
    if (info.st_size > maxBytes) {
        close(fd);
        problem = "larger than a settings file can be";
        return false;
    }
    std::string text(std::size_t(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    close(fd);
    text.resize(got);
    int lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        const std::size_t equals = line.find('=');
        const std::string name = equals == std::string::npos ? std::string() : trimmed(line.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : trimmed(line.substr(equals + 1));
        if (!validName(name) || !validValue(value)) {
            entries.clear();
            problem = "line " + std::to_string(lineNumber) + " is not a setting";
            return false;
        }
        set(name, value);
    }
    return true;
}

bool ConfigFile::save(const std::string& path, std::string& problem) const
{
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) {
        problem = std::string("cannot make its folder: ") + std::strerror(errno);
        return false;
    }
    std::string text = "# durvo: the setup dialog's last choices\n";
    for (const auto& [name, value] : entries) text += name + "=" + value + "\n";
    // A name of this process's own, so two players ending at once never share a temporary.
    const std::string temporary = path + "." + std::to_string(getpid()) + ".part";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    const bool written = writeAll(fd, text) && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 || !written) {
        problem = std::strerror(written ? errno : saved);
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        problem = std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

const std::string* ConfigFile::get(const std::string& name) const
{
    for (const auto& entry : entries) {
        if (entry.first == name) return &entry.second;
    }
    return nullptr;
}

bool ConfigFile::set(const std::string& name, const std::string& value)
{
    if (!validName(name) || !validValue(value)) return false;
    for (auto& entry : entries) {
        if (entry.first == name) {
            entry.second = value;
            return true;
        }
    }
    entries.emplace_back(name, value);
    return true;
}
