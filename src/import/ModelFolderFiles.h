#pragma once

#include <assimp/DefaultIOSystem.h>

#include <set>
#include <string>
#include <vector>

// A model's folder, with every link resolved, and the reason a file that a model names may
// not be read. A model names its companions itself, so an absolute path, a ".." that climbs
// out, a link that leads out, or a FIFO or device under a companion's name would read
// whatever the model's author chose, or block the import forever.
class ModelFolder {
public:
    explicit ModelFolder(const std::string& folder);

    // Empty when path may be read: a regular file inside the folder once the links on the
    // way are followed; the path to open is then in `resolved`. Otherwise why not, such as
    // "no such file", "a FIFO, not a regular file" or "a link to /dev/zero, outside the
    // model's folder".
    std::string refusal(const std::string& path, std::string& resolved) const;

private:
    std::string given;  // absolute and normal, ending in '/'
    std::string real;   // the same with its links resolved
};

// The files assimp may read while it imports a model: the model itself and what it refers
// to (glTF buffers and pictures, OBJ material libraries...), as ModelFolder allows.
// (assimp's file interface is virtual: this is the one class here that overrides it.)
class ModelFolderFiles : public Assimp::DefaultIOSystem {
public:
    explicit ModelFolderFiles(const std::string& modelPath);
    virtual ~ModelFolderFiles();

    bool Exists(const char* path) const override;
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;

    // The companions the model named that were refused, one line each with the reason.
    // Files that do not exist are left out: the reader says what it misses itself, and
    // some readers look for files that may or may not be there.
    const std::vector<std::string>& refusals() const { return refused; }

private:
    bool allows(const char* path, std::string& resolved) const;

    ModelFolder folder;
    std::string model;  // absolute and normal
    mutable std::vector<std::string> refused;
    mutable std::set<std::string> said;
};
