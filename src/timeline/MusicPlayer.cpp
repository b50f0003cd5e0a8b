#include "timeline/MusicPlayer.h"

#include "platform/MusicOutput.h"

MusicPlayer::MusicPlayer()
{
    restarted = false;
}

MusicPlayer::~MusicPlayer() = default;

void MusicPlayer::useOutput(MusicOutput& output)
{
    musicOutput = &output;
}

MusicOutput& MusicPlayer::output()
{
    if (!musicOutput) musicOutput = &MusicOutput::instance();
    return *musicOutput;
}

void MusicPlayer::setFallbackLength(std::uint32_t bytes)
{
    output().setFallbackLength(bytes);
}

void MusicPlayer::startStream(const char* path)
{
    MusicOutput& out = output();
    restarted = false;
    out.init();
    streamHandle = out.createStream(path);
    out.start();
    endPosition = out.streamLength(streamHandle);
    out.play(streamHandle);
}

std::uint32_t MusicPlayer::position()
{
    return output().position(streamHandle);
}

bool MusicPlayer::checkEnd()
{
    MusicOutput& out = output();
    const std::uint32_t now = out.position(streamHandle);
    if (!loopOn) return now == endPosition;
    if (now != endPosition) return false;
    restarted = true;
    out.start();
    endPosition = out.streamLength(streamHandle);
    out.play(streamHandle);
    return false;
}

void MusicPlayer::release()
{
    MusicOutput& out = output();
    out.freeStream(streamHandle);
    out.shutdown();
}
