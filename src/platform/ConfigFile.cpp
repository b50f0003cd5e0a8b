/*
 * Keeps a short list of name and value pairs and moves it between memory and a text file. Loading
 * reads the file whole, up to the limit, cuts it into lines and passes each setting through set,
 * the same check callers meet, so entries holds only valid pairs in the order their names first
 * came. Saving writes that list back under a fixed heading line, so comments a user added are not
 * carried over. The folder comes from the environment; load and save take the full path from the
 * caller.
 */
#include "platform/ConfigFile.h"

#include "platform/DataFile.h"
#include "platform/FileReplace.h"

#include <cstdio>
#include <cstdlib>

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
    // An empty value is allowed. Refusing control characters keeps a line feed out, so a saved
    // pair stays one line; unsigned char lets bytes from 0x80 up pass.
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

// Each missing folder of path, from the top; false with the reason on the first failure.
bool makeFolders(const std::string& path, std::string& why)
{
    // The search starts at 1 to step over a leading slash: /a/b gives /a, then /a/b. A drive such
    // as C: is skipped, being no folder to make.
    for (std::size_t at = path.find_first_of("/\\", 1);; at = path.find_first_of("/\\", at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (!part.empty() && part.back() != ':' && !makeFolder(part, why)) return false;
        if (at == std::string::npos) return true;
    }
}
}

ConfigFile::~ConfigFile() = default;

std::string ConfigFile::folder()
{
#ifdef _WIN32
    const char* appData = std::getenv("APPDATA");
    return appData && *appData ? std::string(appData) + "\\durvo" : std::string();
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The base directory specification ignores a relative path here.
    if (config && config[0] == '/') return std::string(config) + "/durvo";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/durvo";
    return {};
#endif
}

const char* ConfigFile::folderHelp()
{
#ifdef _WIN32
    return "%APPDATA%\\durvo\\setup.txt";
#else
    return "$XDG_CONFIG_HOME/durvo/setup.txt (~/.config/durvo/setup.txt)";
#endif
}

bool ConfigFile::load(const std::string& path, std::string& problem)
{
    entries.clear();
    found = false;
    const char* reason = nullptr;
    std::FILE* in = openDataFile(path.c_str(), &reason);
    if (!in) {
        // Any other reason means something is there but cannot be used, so exists() stays true.
        found = std::string(reason ? reason : "") != "no such file";
        problem = reason ? reason : "cannot open it";
        return false;
    }
    found = true;
    // One byte more than a settings file may hold tells a larger one.
    std::string text(std::size_t(maxBytes) + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), in);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        problem = "cannot read it";
        return false;
    }
    if (got > std::size_t(maxBytes)) {
        problem = "larger than a settings file can be";
        return false;
    }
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
        // The first = splits the line, so a=b=c gives the value b=c. Without one the name stays
        // empty, which validName refuses.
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
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), problem)) {
        problem = "cannot make its folder: " + problem;
        return false;
    }
    std::string text = "# durvo: the setup dialog's last choices\n";
    for (const auto& [name, value] : entries) text += name + "=" + value + "\n";
    std::string temporary;
    std::FILE* out = createFileBeside(path, temporary, problem);
    if (!out) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The close comes first so that it happens even after a short write; the rename runs only when
    // both succeeded.
    if (!flushAndClose(out, problem) || !written || !renameOver(temporary, path)) {
        if (!written) problem = "cannot write it";
        else if (problem.empty()) problem = "cannot put it in place";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

const std::string* ConfigFile::get(const std::string& name) const
{
    // The pointer leads into entries, so load, or a set that adds a name, can invalidate it.
    for (const auto& entry : entries) {
        if (entry.first == name) return &entry.second;
    }
    return nullptr;
}

bool ConfigFile::set(const std::string& name, const std::string& value)
{
    if (!validName(name) || !validValue(value)) return false;
    // A repeated name keeps its first place and takes the newest value, so the last line of a file
    // wins.
    for (auto& entry : entries) {
        if (entry.first == name) {
            entry.second = value;
            return true;
        }
    }
    entries.emplace_back(name, value);
    return true;
}
