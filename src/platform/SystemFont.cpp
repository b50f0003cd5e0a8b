#include "platform/SystemFont.h"

#ifdef _WIN32
#include "platform/ProgramPath.h"

#include <windows.h>

std::string findSansFont()
{
    // A font shipped beside the program comes first (the zip carries DejaVu Sans), then the
    // sans faces every Windows has in its Fonts folder.
    const std::string folder = programFolder() + "\\";
    char windows[MAX_PATH] = {};
    UINT got = GetWindowsDirectoryA(windows, MAX_PATH);
    std::string fonts = std::string(windows, got < MAX_PATH ? got : 0) + "\\Fonts\\";
    const std::string candidates[] = {folder + "DejaVuSans.ttf", fonts + "segoeui.ttf", fonts + "tahoma.ttf",
                                      fonts + "arial.ttf", fonts + "verdana.ttf"};
    for (const std::string& path : candidates) {
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
    }
    return std::string();
}
#else
#include <fontconfig/fontconfig.h>

std::string findSansFont()
{
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans"));
    if (!pattern) return path;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}
#endif
