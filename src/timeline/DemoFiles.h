#pragma once

#include <array>
#include <string>

// The files of the demo, all in its folder escena/: the one table of their names, which the
// director's set-up, the player's start-up, the tracks' reader and writer, live reload and
// durvo-tool's check read. Paths are relative to the data folder, as the player reads them.
// It lives with the timeline, the lowest room all of them include; the scene engine is given
// the names it reads (the flare pictures).
class DemoFiles {
public:
    enum class File { Music, Marks, MarksText, Tracks, Loading, Logos, Logox, Gauss, Prova, Brain, Canuto, Raw1, Raw2, Raw3 };
    static constexpr int count = 14;

    // What the player does with a file.
    enum class Use {
        Music,     // played; its length is the demo's
        Marks,     // the script marks
        Script,    // the marks as text, which live reload builds into the marks file
        Tracks,    // the picture's tracks, as text
        StartUp,   // shown once, before the demo
        SetUp,     // read by the director's set-up: layer files, scenes, flare pictures
    };

    static constexpr const char* folder = "escena";

    // "escena/NAME".
    static const char* path(File file);
    // "NAME".
    static const char* name(File file);
    static Use use(File file);
    // The file of that name (no folder); false for a name the demo does not have.
    static bool find(const std::string& name, File& file);
    // Every file, in the table's order.
    static const std::array<File, count>& all();
    // The flare pictures in the order a scene keeps their textures: raw3, raw2, raw1.
    static std::array<std::string, 3> flarePaths();
};
