#include "timeline/ScriptText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace std::string_literals;

// 44.1 kHz 16-bit stereo: 176,400 bytes a second; at 125 bpm a beat is 21,168 frames.
constexpr std::uint32_t second = 176400;
constexpr std::uint32_t beat125 = 21168 * 4;

struct Expected {
    std::uint32_t position;
    std::int32_t event;
};

TEST(ScriptTextTest, EveryTimeFormAndGridChangeGivesItsExactPosition)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<Expected> marks;
    };
    const Case cases[] = {
        {"clock", "00:01.000 4\n01:00.500 camera-2\n", {{second, 4}, {second * 121 / 2, 2}}},
        {"long clock", "405:47.880 0\n", {{std::uint32_t(24347880ull * 1764 / 10), 0}}},
        {"seconds", "12.5s white-flash\n20s 19\n", {{second * 25 / 2, 4}, {second * 20, 19}}},
        {"bytes", "@2205000 4\n@2205001 5\n", {{2205000, 4}, {2205001, 5}}},
        {"beats", "bpm 125\n1.1 6\n2.1 1\n2.3.5 2\n", {{0, 6}, {4 * beat125, 1}, {4 * beat125 + beat125 * 5 / 2, 2}}},
        {"frames later", "bpm 125\n9.1 12\n9.1+1 4\n9.1+2 2\n60s+3 0\n",
         {{32 * beat125, 12}, {32 * beat125 + 4, 4}, {32 * beat125 + 8, 2}, {60 * second + 12, 0}}},
        {"offset", "offset 0.48s\nbpm 125\n1.1 0\n2.1 1\n", {{second * 48 / 100, 0}, {second * 48 / 100 + 4 * beat125, 1}}},
        {"beats per bar", "bpm 125\nbeats-per-bar 3\n2.1 0\n2.3 1\n", {{3 * beat125, 0}, {5 * beat125, 1}}},
        // Without 'at' the grid keeps bar 1 at the offset; with it, the bars count on.
        {"tempo without at", "bpm 120\n2.1 0\nbpm 60\n3.1 1\n", {{2 * second, 0}, {8 * second, 1}}},
        {"tempo at a bar", "bpm 120\nbpm 60 at 3.1\n3.1 0\n4.1 1\n", {{4 * second, 0}, {8 * second, 1}}},
        {"bar length at a bar", "bpm 60\nbeats-per-bar 3 at 2.1\n2.1 0\n3.1 1\n", {{4 * second, 0}, {7 * second, 1}}},
        {"new offset", "bpm 125\n1.1 0\noffset 10s\n1.1 1\n", {{0, 0}, {10 * second, 1}}},
        {"comments blank lines and CRLF", "# script\r\n\r\n  1s\t4   # flash\r\n#2s 4\n", {{second, 4}}},
        {"byte-order mark", "\xEF\xBB\xBF" "bpm 120\n2.1 0\n", {{2 * second, 0}}},
        {"CR line ends", "bpm 120\r2.1 0\r\r3.1 1\r", {{2 * second, 0}, {4 * second, 1}}},
        {"mixed line ends", "1s 0\r\n2s 1\r3s 2\n4s 3", {{second, 0}, {2 * second, 1}, {3 * second, 2}, {4 * second, 3}}},
        {"same time twice", "1s 0\n1s 1\n", {{second, 0}, {second, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptText script;
        ASSERT_TRUE(script.parse(c.text)) << (script.errors().empty() ? "" : script.errors()[0].text);
        const std::vector<Expected>& expected = c.marks;
        ASSERT_EQ(script.marks().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(script.marks()[i].position, expected[i].position) << i;
            EXPECT_EQ(script.marks()[i].event, expected[i].event) << i;
        }
    }
}

TEST(ScriptTextTest, TimesBetweenSampleFramesAreRoundedWithANote)
{
    ScriptText script;
    // 1 ms is 44.1 frames: 44 frames; 12.5 ms is 551.25: 551; 0.0125s+1 rounds first.
    ASSERT_TRUE(script.parse("00:00.001 0\n00:00.0125 1\n0.0125s+1 2\n@2210 3\n"));
    ASSERT_EQ(script.marks().size(), 4u);
    EXPECT_EQ(script.marks()[0].position, 44u * 4);
    EXPECT_EQ(script.marks()[1].position, 551u * 4);
    EXPECT_EQ(script.marks()[2].position, 552u * 4);
    EXPECT_EQ(script.marks()[3].position, 2210u);  // bytes are taken as written
    ASSERT_EQ(script.notes().size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(script.notes()[i].line, i + 1);
}

TEST(ScriptTextTest, EachErrorNamesItsLine)
{
    struct Case {
        std::string text;
        int line;
        const char* says;
        std::uint32_t musicLength = 0;
    };
    std::string tooMany;
    for (int i = 0; i <= 640; ++i) tooMany += "@" + std::to_string(i * 4) + " 4\n";
    const Case cases[] = {
        {"1s 4\n# later\n0.5s 4\n", 3, "out of order"},
        {"1s 4\n2s flash-white\n", 2, "unknown event"},
        {"1s 20\n", 1, "unknown event"},
        {"1s -1\n", 1, "unknown event"},
        {"1.1 4\n", 1, "no 'bpm'"},
        {"bpm 125\n\n1.5 4\n", 3, "beat 5"},
        {"bpm 125\n0.1 4\n", 2, "bars count from 1"},
        {"bpm 125\nbpm 130 at 5.1\n4.1 4\n", 3, "before the beat where the grid last changed"},
        {"1s\n", 1, "expected 'TIME EVENT'"},
        {"1s 4 5\n", 1, "expected 'TIME EVENT'"},
        {"soon 4\n", 1, "not a time"},
        {"1,5s 4\n", 1, "not a time"},
        {"00:61.000 4\n", 1, "below 60"},
        {"bpm 0\n", 1, "not a tempo"},
        {"bpm fast\n", 1, "not a tempo"},
        {"beats-per-bar 0\n", 1, "beats in a bar"},
        {"offset 1.1\n", 1, "not a time here"},
        {"bpm 125 at\n", 1, "expected 'bpm VALUE'"},
        {"@4294967296 4\n", 1, "largest music position"},
        {"24347.9s 4\n", 1, "largest music position"},
        {"1s+x 4\n", 1, "+N"},
        {"bpm 125\n1.1.x 4\n", 2, "fraction"},
        {"0.5s 4\n1s 4\n", 2, "end of the music", second},
        {tooMany, 641, "at most 640"},
        {"1s camera-0\0garbage\n"s, 1, "NUL"},
        {"1s 0\n# x\0\n"s, 2, "NUL"},
        {"\xFF\xFE" "1\0s\0", 1, "UTF-16"},
        // A grid change behind the last mark is its own error, on its own line, and is not
        // applied: the marks after it are not blamed.
        {"bpm 120\n5.1 0\nbpm 150 at 3.1\n6.1 1\n", 3, "lies before the mark on line 2"},
        {"bpm 120\n5.1 0\nbeats-per-bar 3 at 4.4\n", 3, "lies before the mark on line 2"},
        // An offset may start the bars anywhere; a mark it puts behind names it.
        {"bpm 120\n5.1 0\noffset 1s\n2.1 1\n", 4, "the grid changed on line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        ScriptText script(ScriptText::defaultSampleRate, c.musicLength);
        EXPECT_FALSE(script.parse(c.text));
        ASSERT_EQ(script.errors().size(), 1u) << script.errors()[0].text;
        EXPECT_EQ(script.errors()[0].line, c.line);
        EXPECT_NE(script.errors()[0].text.find(c.says), std::string::npos) << script.errors()[0].text;
    }
}

TEST(ScriptTextTest, ATempoWithoutAtAfterMarksOnTheGridGetsANote)
{
    struct Case {
        const char* text;
        int noteLine;  // 0: no note
    };
    const Case cases[] = {
        {"bpm 120\n2.1 0\nbpm 60\n3.1 1\n", 3},
        {"bpm 120\n2.1 0\nbeats-per-bar 3\n3.1 1\n", 3},
        {"1s 0\nbpm 120\n3.1 1\n", 0},                    // the first tempo re-times nothing
        {"bpm 120\nbpm 60\n3.1 1\n", 0},                  // no mark above it
        {"bpm 120\n2.1 0\noffset 10s\nbpm 60\n1.1 1\n", 0},  // the marks above lie before the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptText script;
        ASSERT_TRUE(script.parse(c.text));
        ASSERT_EQ(script.notes().size(), c.noteLine ? 1u : 0u);
        if (c.noteLine) {
            EXPECT_EQ(script.notes()[0].line, c.noteLine);
            EXPECT_NE(script.notes()[0].text.find("at BAR.BEAT"), std::string::npos) << script.notes()[0].text;
        }
    }
}

TEST(ScriptTextTest, NotesAndErrorsBeyondTheCapAreCountedNotKept)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "00:00." + std::to_string(1000 + i).substr(1) + "1 0\n";  // off a frame
    for (int i = 0; i < 300; ++i) text += "x 0\n";
    ScriptText script;
    EXPECT_FALSE(script.parse(text));
    EXPECT_EQ(script.notes().size(), ScriptText::maxMessages);
    EXPECT_EQ(script.noteCount(), 1000u);
    EXPECT_EQ(script.errors().size(), ScriptText::maxMessages);
    EXPECT_EQ(script.errorCount(), 301u);  // the 641st mark, then each bad line
    EXPECT_EQ(script.notes().back().line, int(ScriptText::maxMessages));

    // A parse starts the counts afresh.
    EXPECT_TRUE(script.parse("1s 0\n"));
    EXPECT_EQ(script.noteCount() + script.errorCount(), 0u);
}

TEST(ScriptTextTest, MusicAtAnotherRateConvertsSecondsAtItsRate)
{
    ScriptText script(48000, 0);
    ASSERT_TRUE(script.parse("1s 4\nbpm 120\n2.1 4\n"));
    EXPECT_EQ(script.marks()[0].position, 192000u);
    EXPECT_EQ(script.marks()[1].position, 2u * 192000u);
}

TEST(ScriptTextTest, FormattedMarksParseBackToTheSameBytes)
{
    // Exact milliseconds, a few frames after one, far from any, off a frame, the extremes.
    const std::uint32_t positions[] = {0,       4,          176400,     1234567,    2709508, 2709504 + 4 * 64,
                                       2709504 + 4 * 65, 4294967292, 4294967292, 4294967295};
    const std::int32_t events[] = {6, 0, 19, 4, 5, 3, 12, 1, 2, 18};
    const int count = 10;
    for (int rate : {44100, 48000, 22050, 32000}) {
        SCOPED_TRACE(rate);
        const std::string text = ScriptText::format(positions, events, count, rate, "a header\nof two lines");
        EXPECT_EQ(text.substr(0, 28), "# a header\n# of two lines\n00");
        ScriptText script(rate, 0);
        ASSERT_TRUE(script.parse(text)) << text << script.errors()[0].text;
        EXPECT_EQ(script.notes().size(), 2u) << text;  // only the two positions off a frame
        ASSERT_EQ(script.marks().size(), std::size_t(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(script.marks()[i].position, positions[i]) << text;
            EXPECT_EQ(script.marks()[i].event, events[i]);
        }
    }
    EXPECT_EQ(ScriptText::formatTime(176400, 44100), "00:01.000");
    EXPECT_EQ(ScriptText::formatTime(2709508, 44100), "00:15.360+1");
    EXPECT_EQ(ScriptText::formatTime(1234567, 44100), "@1234567");
}

TEST(ScriptTextTest, BytesAreTheMarksFileRecords)
{
    ScriptText script;
    ASSERT_TRUE(script.parse("@258 camera-1\n@16909060 19\n"));
    const std::vector<std::uint8_t> expected = {2, 1, 0, 0, 1, 0, 0, 0, 4, 3, 2, 1, 19, 0, 0, 0};
    EXPECT_EQ(script.toBytes(), expected);
}
}
