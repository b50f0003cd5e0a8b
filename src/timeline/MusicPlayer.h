#pragma once

#include <cstdint>

class MusicOutput;

// The demo's music: plays the music file as a stream, reports the playback position that
// drives the script marks, finds the end of the music and, with looping on, starts it again
// and records that it did. Positions are bytes of the decoded 16-bit stereo PCM.
class MusicPlayer {
public:
    MusicPlayer();
    // Releases nothing: the music goes only through release().
    virtual ~MusicPlayer();

    void startStream(const char* path);
    std::uint32_t position();
    // Without loop: true when the position equals the end exactly. With loop: at the end the
    // music restarts, restarted is set, and the result is false.
    bool checkEnd();
    void release();

    // The output to play through; the process-wide one unless set before startStream.
    void useOutput(MusicOutput& output);
    MusicOutput& output();
    // Length of the silent stand-in when the music file cannot be played.
    void setFallbackLength(std::uint32_t bytes);

    bool loopOn = false;
    bool restarted = false;
    std::uint32_t streamHandle = 0;
    std::uint32_t endPosition = 0;

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        visit(self.restarted);
        visit(self.endPosition);
    }

private:
    MusicOutput* musicOutput = nullptr;
};
