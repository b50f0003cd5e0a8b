#include "timeline/DemoFiles.h"

#include <string>

namespace {
struct Entry {
    DemoFiles::File file;
    const char* path;
    DemoFiles::Use use;
};

using File = DemoFiles::File;
using Use = DemoFiles::Use;

constexpr std::size_t folderLength = 7;  // "escena/"

// In the order of File.
constexpr Entry entries[DemoFiles::count] = {
    {File::Music, "escena/ozone.mp3", Use::Music},
    {File::Marks, "escena/actions.bin", Use::Marks},
    {File::MarksText, "escena/actions.txt", Use::Script},
    {File::Tracks, "escena/tracks.txt", Use::Tracks},
    {File::Loading, "escena/load.h2d", Use::StartUp},
    {File::Logos, "escena/logos.h2d", Use::SetUp},
    {File::Logox, "escena/logox.h2d", Use::SetUp},
    {File::Gauss, "escena/gauss.h2d", Use::SetUp},
    {File::Prova, "escena/prova.h3d", Use::SetUp},
    {File::Brain, "escena/brain.h3d", Use::SetUp},
    {File::Canuto, "escena/canuto.h3d", Use::SetUp},
    {File::Raw1, "escena/raw1.dat", Use::SetUp},
    {File::Raw2, "escena/raw2.dat", Use::SetUp},
    {File::Raw3, "escena/raw3.dat", Use::SetUp},
};

constexpr bool inTheOrderOfFile()
{
    for (std::size_t i = 0; i < DemoFiles::count; ++i)
        if (entries[i].file != File(i)) return false;
    return true;
}
static_assert(inTheOrderOfFile());
static_assert(std::char_traits<char>::length(DemoFiles::folder) + 1 == folderLength);

const Entry& entry(File file) { return entries[static_cast<std::size_t>(file)]; }
}

const char* DemoFiles::path(File file) { return entry(file).path; }

const char* DemoFiles::name(File file) { return entry(file).path + folderLength; }

DemoFiles::Use DemoFiles::use(File file) { return entry(file).use; }

bool DemoFiles::find(const std::string& name, File& file)
{
    for (const Entry& candidate : entries) {
        if (name == candidate.path + folderLength) {
            file = candidate.file;
            return true;
        }
    }
    return false;
}

const std::array<DemoFiles::File, DemoFiles::count>& DemoFiles::all()
{
    static const std::array<File, count> files = [] {
        std::array<File, count> list{};
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = entries[i].file;
        return list;
    }();
    return files;
}

std::array<std::string, 3> DemoFiles::flarePaths() { return {path(File::Raw3), path(File::Raw2), path(File::Raw1)}; }
