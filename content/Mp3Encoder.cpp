#include "Mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>

Mp3Encoder::Mp3Encoder() = default;

Mp3Encoder::~Mp3Encoder() = default;

std::vector<std::uint8_t> Mp3Encoder::encode(const std::vector<std::int16_t>& interleaved)
{
    lame_global_flags* flags = lame_init();
    if (!flags) return {};
    lame_set_in_samplerate(flags, 44100);
    lame_set_out_samplerate(flags, 44100);
    lame_set_num_channels(flags, 2);
    lame_set_mode(flags, JOINT_STEREO);
    lame_set_brate(flags, 192);
    lame_set_VBR(flags, vbr_off);
    lame_set_quality(flags, 5);
    lame_set_bWriteVbrTag(flags, 1);
    lame_set_write_id3tag_automatic(flags, 0);
    if (lame_init_params(flags) < 0) {
        lame_close(flags);
        return {};
    }

    std::vector<std::uint8_t> out;
    const int chunk = 1152 * 16;
    std::vector<unsigned char> buffer(std::size_t(1.25 * chunk + 7200));
    const std::size_t frames = interleaved.size() / 2;
    bool ok = true;
    for (std::size_t at = 0; at < frames && ok; at += std::size_t(chunk)) {
        const int count = int(std::min<std::size_t>(std::size_t(chunk), frames - at));
        const int written = lame_encode_buffer_interleaved(
            flags, const_cast<short*>(reinterpret_cast<const short*>(&interleaved[2 * at])), count,
            buffer.data(), int(buffer.size()));
        ok = written >= 0;
        if (ok) out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    if (ok) {
        const int written = lame_encode_flush(flags, buffer.data(), int(buffer.size()));
        ok = written >= 0;
        if (ok) out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    // The first frame of the stream was reserved for the Info tag; fill it in now that the
    // frame count, delay and padding are known.
    if (ok) {
        std::vector<unsigned char> tag(4096);
        const std::size_t tagSize = lame_get_lametag_frame(flags, tag.data(), tag.size());
        ok = tagSize > 0 && tagSize <= out.size();
        if (ok) std::memcpy(out.data(), tag.data(), tagSize);
    }
    lame_close(flags);
    if (!ok) return {};
    return out;
}
