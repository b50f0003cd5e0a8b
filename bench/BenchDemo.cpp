#include "BenchDemo.h"

#include "director/DemoDirector.h"
#include "platform/GlSurface.h"
#include "platform/MessageBox.h"
#include "platform/MusicOutput.h"
#include "timeline/DemoFiles.h"

#include <cstdio>
#include <unistd.h>

bool openBenchDemo(const char* program, int argc, char** argv, GlSurface& surface, MusicOutput& output,
                   DemoDirector& director, bool withTracks)
{
    const char* data = argc > 1 ? argv[1] : ".";
    if (chdir(data) != 0) {
        std::fprintf(stderr, "%s: cannot change to %s\n", program, data);
        return false;
    }
    MessageBox::setMode(MessageBox::Mode::Stderr);
    if (!surface.openOffscreen(800, 600)) return false;
    output.setDriver(MusicOutput::Driver::Virtual);
    director.loadScriptMarks(DemoFiles::path(DemoFiles::File::Marks));
    if (withTracks) director.loadTracks(DemoFiles::folder);
    director.setup(800, 600);
    director.enableTrail();
    director.music.useOutput(output);
    director.startMusic(DemoFiles::path(DemoFiles::File::Music));
    return true;
}
