#include "director/DemoTrace.h"

#include "director/DemoDirector.h"
#include "timeline/EventNames.h"

DemoTrace::~DemoTrace() { close(); }

bool DemoTrace::open(const char* path)
{
    close();
    file = std::fopen(path, "w");
    frame = 0;
    firstWritten = 0;
    return file != nullptr;
}

void DemoTrace::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
}

void DemoTrace::writeFrame(const DemoDirector& director)
{
    writeFrame(director, director.lastFrame, TraceNotes{});
}

void DemoTrace::writeFrame(const DemoDirector& director, const DirectorFrameReport& report, const TraceNotes& notes)
{
    if (!file)
        return;
    if (frame < firstWritten) {
        ++frame;
        return;
    }
    std::fprintf(file, "{\"frame\": %ld, \"position\": %u, ", frame, unsigned(report.position));
    // The event's name from the one table the tools use; null for numbers outside it.
    const EventName* name = report.markFired ? eventName(report.markEvent) : nullptr;
    if (report.markFired)
        std::fprintf(file, "\"mark\": %d, \"event\": %d, ", report.markIndex, report.markEvent);
    else
        std::fputs("\"mark\": null, \"event\": null, ", file);
    if (name)
        std::fprintf(file, "\"eventName\": \"%s\", ", name->name);
    else
        std::fputs("\"eventName\": null, ", file);
    // %.9g reads back to the same float.
    std::fprintf(file,
                 "\"scene\": %d, \"camera\": %d, \"step\": %s, \"sceneFrames\": [%.9g, %.9g, %.9g]%s%s",
                 director.activeScene, director.activeCamera, report.stepTaken ? "true" : "false",
                 double(director.sceneBrain.currentFrame), double(director.sceneCanuto.currentFrame),
                 double(director.sceneProva.currentFrame), notes.seek ? ", \"seek\": true" : "",
                 notes.paused ? ", \"paused\": true" : "");
    if (notes.muted) std::fputs(", \"muted\": true", file);
    if (notes.volume != 100) std::fprintf(file, ", \"volume\": %d", notes.volume);
    std::fputs("}\n", file);
    std::fflush(file);
    ++frame;
}
