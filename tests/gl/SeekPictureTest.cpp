// MEASURE
#include "support/DemoTimelineTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
using SeekPicture = DemoTimelineTest;

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int* worst)
{
    double sum = 0;
    *worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int d = int(a[i]) - int(b[i]);
        sum += double(d) * d;
        *worst = std::max(*worst, std::abs(d));
    }
    if (sum == 0) return 1e9;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}
}

TEST_F(SeekPicture, Measure)
{
    const std::vector<long> checkpoints = {30, 400, 1976, 3000, 4500, 6007, 7421};
    std::vector<std::vector<std::uint8_t>> straight;
    for (long k : checkpoints) {
        while (timeline.currentFrame() < k) timeline.advanceTo(timeline.currentFrame() + 1, true);
        straight.push_back(readAll());
    }
    for (long K : {4L, 8L, 12L, 16L, 20L, 24L, 32L, 48L, 64L}) {
        for (std::size_t i = 0; i < checkpoints.size(); ++i) {
            // A ghost first: another scene drawn.
            timeline.seek(checkpoints[(i + 3) % checkpoints.size()]);
            timeline.advanceTo(timeline.currentFrame() + 1, true);
            timeline.seek(checkpoints[i] - K);
            director->trailOn = false;
            timeline.advanceTo(timeline.currentFrame() + 1, true);
            director->trailOn = true;
            while (timeline.currentFrame() < checkpoints[i]) timeline.advanceTo(timeline.currentFrame() + 1, true);
            int worst = 0;
            const double p = psnr(straight[i], readAll(), &worst);
            std::printf("K %ld frame %ld psnr %.1f worst %d\n", K, checkpoints[i], p, worst);
        }
    }
}
