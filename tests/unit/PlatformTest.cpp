#include "platform/CRandom.h"
#include "platform/MessageBox.h"
#include "platform/PerformanceCounter.h"

#include <gtest/gtest.h>

TEST(CRandom, ReproducesTheRuntimeSequenceFromStateOne)
{
    CRandom generator;
    EXPECT_EQ(generator.next(), 41);
    EXPECT_EQ(generator.next(), 18467);
    EXPECT_EQ(generator.next(), 6334);
    EXPECT_EQ(generator.next(), 26500);
    generator.reset();
    EXPECT_EQ(generator.next(), 41);
}

TEST(PerformanceCounter, VirtualSourceAdvancesPerReadingAndOnDemand)
{
    PerformanceCounter counter;
    counter.useVirtual(1000, 3);
    EXPECT_EQ(counter.frequency(), 1000);
    EXPECT_EQ(counter.read(), 3);
    EXPECT_EQ(counter.read(), 6);
    counter.advance(100);
    EXPECT_EQ(counter.read(), 109);
    counter.useSystem();
    std::int64_t a = counter.read();
    std::int64_t b = counter.read();
    EXPECT_LE(a, b);
    EXPECT_EQ(counter.frequency(), 1000000000);
}

TEST(MessageBox, UnattendedRunWritesOneLineAndCounts)
{
    MessageBox::setMode(MessageBox::Mode::Stderr);
    MessageBox::resetLog();
    testing::internal::CaptureStderr();
    MessageBox::show("ScriptMarks File Not Founde.", "FATAL Rozozediva ERROR");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FATAL Rozozediva ERROR: ScriptMarks File Not Founde.\n");
    EXPECT_EQ(MessageBox::shownCount(), 1);
    EXPECT_EQ(MessageBox::lastCaption(), "FATAL Rozozediva ERROR");
}
