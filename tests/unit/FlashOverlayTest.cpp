#include "overlays/DarkenOverlay.h"
#include "overlays/FlashOverlay.h"

#include <gtest/gtest.h>

namespace {
// Negative rates keep the defaults that setColour gives.
FlashOverlay makeFlash(float rise, float fall)
{
    FlashOverlay flash;
    flash.setScreenSize(640, 480);
    flash.setColour(1.0f, 1.0f, 1.0f);
    if (rise >= 0.0f) flash.setRiseRate(rise);
    if (fall >= 0.0f) flash.setFallRate(fall);
    return flash;
}
}

TEST(FlashOverlay, TimelinesEndAfterTheStatedNumberOfUpdates)
{
    struct Case {
        float rise, fall;
        int fallsFrom;  // the update that first takes alpha above 1.0
        int ends;       // the update after which the flash is idle again
    };
    const Case cases[] = {
        {-1.0f, -1.0f, 8, 17},
        {0.16f, 0.08f, 7, 22},
        {0.08f, 0.05f, 13, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rise " << c.rise << " fall " << c.fall);
        FlashOverlay flash = makeFlash(c.rise, c.fall);
        flash.trigger();
        ASSERT_TRUE(flash.running);
        ASSERT_EQ(flash.alpha, 0.0f);
        int updates = 0;
        int fellAt = 0;
        while (!flash.idle && updates < 1000) {
            flash.update();
            ++updates;
            if (flash.falling && fellAt == 0) {
                fellAt = updates;
                EXPECT_GT(flash.alpha, 1.0f) << "not clamped in the frame it passes 1.0";
            }
        }
        EXPECT_EQ(fellAt, c.fallsFrom);
        EXPECT_EQ(updates, c.ends);
        EXPECT_EQ(flash.alpha, 0.0f);
        EXPECT_FALSE(flash.running);
        EXPECT_FALSE(flash.falling);
        flash.update();
        EXPECT_EQ(flash.alpha, 0.0f) << "idle updates do nothing";
    }
}

TEST(FlashOverlay, ExactZeroTakesOneMoreFallingStep)
{
    FlashOverlay flash = makeFlash(0.16f, 0.08f);
    flash.trigger();
    for (int i = 0; i < 21; ++i) flash.update();
    EXPECT_EQ(flash.alpha, 0.0f);
    EXPECT_TRUE(flash.running);
    EXPECT_TRUE(flash.falling);
    flash.update();
    EXPECT_TRUE(flash.idle);
}

TEST(FlashOverlay, TriggerDuringAFlashChangesNothing)
{
    FlashOverlay flash = makeFlash(0.16f, 0.08f);
    flash.trigger();
    int updates = 0;
    for (int until : {3, 10}) {  // once while rising, once while falling
        for (; updates < until; ++updates) flash.update();
        ASSERT_EQ(flash.falling, until == 10);
        float alpha = flash.alpha;
        flash.trigger();
        EXPECT_EQ(flash.alpha, alpha);
        EXPECT_EQ(flash.falling, until == 10);
        EXPECT_TRUE(flash.running);
    }
    for (; !flash.idle; ++updates) flash.update();
    EXPECT_EQ(updates, 22) << "neither restarted nor prolonged";

    flash.trigger();
    EXPECT_TRUE(flash.running) << "a trigger after the end starts a new flash";
    EXPECT_EQ(flash.alpha, 0.0f);
}

TEST(FlashOverlay, SetUpResetsAndQuadFieldsSurviveTheTimeline)
{
    FlashOverlay flash;
    EXPECT_TRUE(flash.idle);
    EXPECT_FALSE(flash.running);
    flash.setScreenSize(320, 200);
    flash.setColour(0.7f, 0.7f, 0.9f);
    EXPECT_EQ(flash.width, 320);
    EXPECT_EQ(flash.height, 200);
    EXPECT_EQ(flash.riseRate, 0.14f);
    EXPECT_EQ(flash.fallRate, 0.14f);
    flash.setRect(0, 0, 640, 400);
    flash.width = 700;  // the director resizes the glow every frame
    flash.trigger();
    flash.update();
    EXPECT_EQ(flash.width, 700);
    EXPECT_EQ(flash.height, 400);

    flash.textured = true;
    flash.setScreenSize(320, 200);
    EXPECT_FALSE(flash.textured);
    EXPECT_TRUE(flash.idle);
    EXPECT_FALSE(flash.running);

    FlashOverlay stuck = makeFlash(0.0f, 0.1f);
    stuck.trigger();
    for (int i = 0; i < 100; ++i) stuck.update();
    EXPECT_TRUE(stuck.running) << "a zero rise rate never ends";
    EXPECT_EQ(stuck.alpha, 0.0f);
}

TEST(DarkenOverlay, InitCoversTheScreen)
{
    DarkenOverlay veil;
    EXPECT_EQ(veil.alpha, 0.9f);
    EXPECT_EQ(veil.width, 0);
    veil.init(640, 480);
    EXPECT_EQ(veil.alpha, 0.3f);
    EXPECT_EQ(veil.width, 640);
    EXPECT_EQ(veil.height, 480);
    EXPECT_EQ(veil.screenWidth, 640);
    EXPECT_EQ(veil.screenHeight, 480);
}
