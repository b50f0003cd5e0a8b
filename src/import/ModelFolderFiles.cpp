#include "import/ModelFolderFiles.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
std::string asFolder(const fs::path& path)
{
    std::string text = path.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

std::string normalAbsolute(const std::string& path)
{
    std::error_code ignored;
    return fs::absolute(path, ignored).lexically_normal().string();
}

bool within(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

const char* kindOf(fs::file_type type)
{
    switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::character:
    case fs::file_type::block: return "a device";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::socket: return "a socket";
    default: return "not a file";
    }
}
}

ModelFolder::ModelFolder(const std::string& folder)
{
    std::error_code error;
    fs::path absolute = fs::absolute(folder.empty() ? "." : folder, error).lexically_normal();
    given = asFolder(absolute);
    fs::path resolved = fs::canonical(absolute, error);
    real = error ? given : asFolder(resolved);
}

std::string ModelFolder::refusal(const std::string& path, std::string& resolved) const
{
    if (path.empty()) return "no file name";
    std::error_code error;
    std::string normal = normalAbsolute(path);
    bool namedInside = within(normal, given) || within(normal, real);
    fs::path target = fs::canonical(normal, error);
    if (error) {
        if (!namedInside) return "outside the model's folder";
        return error == std::errc::no_such_file_or_directory ? "no such file" : error.message();
    }
    if (!within(target.string(), real))
        return namedInside ? "a link to " + target.string() + ", outside the model's folder" : "outside the model's folder";
    fs::file_type type = fs::status(target, error).type();
    if (error) return error.message();
    if (type != fs::file_type::regular) return std::string(kindOf(type)) + ", not a regular file";
    resolved = target.string();
    return {};
}

ModelFolderFiles::ModelFolderFiles(const std::string& modelPath)
    : folder(fs::path(normalAbsolute(modelPath)).parent_path().string()), model(normalAbsolute(modelPath))
{
}

ModelFolderFiles::~ModelFolderFiles() = default;

bool ModelFolderFiles::allows(const char* path, std::string& resolved) const
{
    // The model itself may be a link to elsewhere: its companions are still looked for
    // beside the name it was given.
    if (path && normalAbsolute(path) == model) {
        std::error_code error;
        resolved = path;
        return fs::is_regular_file(path, error);
    }
    std::string why = folder.refusal(path ? path : "", resolved);
    if (why.empty()) return true;
    // Readers try names that are not there (other spellings, folders): what was refused is
    // said only where something the model could mean is there.
    std::error_code error;
    std::string normal = normalAbsolute(path ? path : "");
    fs::file_type type = fs::status(normal, error).type();
    bool there = !error && type != fs::file_type::not_found && type != fs::file_type::directory;
    if (there && said.insert(normal).second) refused.push_back("\"" + normal + "\" was not read: " + why);
    return false;
}

bool ModelFolderFiles::Exists(const char* path) const
{
    std::string resolved;
    return allows(path, resolved);
}

Assimp::IOStream* ModelFolderFiles::Open(const char* path, const char* mode)
{
    // Reading only: an import writes nothing through assimp.
    if (!mode || std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) return nullptr;
    std::string resolved;
    return allows(path, resolved) ? DefaultIOSystem::Open(resolved.c_str(), mode) : nullptr;
}
