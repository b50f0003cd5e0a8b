#pragma once

#include <string>
#include <utility>
#include <vector>

// A small settings file of the user's: lines "name=value" (names of letters, digits, '-'
// and '_'; values of printable characters), '#' starting a comment line, at most maxBytes.
// Reading says why a file is unusable (unreadable, too large, a line that is not a
// setting), so the caller can ignore it in one line; writing goes to a temporary beside
// it, flushed to the disk and renamed over it (FileReplace), so that a crash or a full disk
// leaves the old file or the new one, never a part.
class ConfigFile {
public:
    static constexpr long maxBytes = 4096;

    ConfigFile() = default;
    virtual ~ConfigFile();

    // The folder of this program's settings: $XDG_CONFIG_HOME/durvo, else $HOME/.config/durvo
    // (on Windows %APPDATA%\durvo). Empty when the environment names none.
    static std::string folder();
    // That folder in words for --help, with the file's name: the system's own form.
    static const char* folderHelp();

    // False with the reason when the file cannot be read or is not a settings file; a
    // missing file is false with exists() false. The settings are empty after a failure.
    bool load(const std::string& path, std::string& problem);
    bool exists() const { return found; }
    // Writes every setting, creating the folder when needed; false with the reason.
    bool save(const std::string& path, std::string& problem) const;

    // The value of name, or null.
    const std::string* get(const std::string& name) const;
    // Sets name (which must be a valid name and value; false otherwise).
    bool set(const std::string& name, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& settings() const { return entries; }

private:
    std::vector<std::pair<std::string, std::string>> entries;
    bool found = false;
};
