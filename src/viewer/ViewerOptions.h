#pragma once

// How the player shows the timeline, from the command line.
enum class Pacing {
    // The frame clock paces the animation steps, as the demo always did: how many steps a
    // second of music gets depends on the frame rate and the screen size.
    Clock,
    // One reference frame per sixtieth of a second of music position: zero, one or several
    // per displayed frame, the last drawn. The animation is locked to the music.
    Music,
};

#include <cstdint>
#include <string>

struct ViewerOptions {
    Pacing pacing = Pacing::Clock;
    // Reload what changes in escena/ while the demo plays.
    bool watch = false;
    // Link to a sync editor on this machine (--sync [HOST:]PORT).
    bool sync = false;
    std::string syncHost = "127.0.0.1";
    std::uint16_t syncPort = 1338;
    // Rows of a beat of the script's grid (--rows-per-beat N); 0: not given (8).
    int rowsPerBeat = 0;
};

const char* pacingName(Pacing pacing);
