/*
 * Checks the path from script marks to rows and keys and back. A RowGrid takes its tempo and
 * offset from a script and converts between rows and byte positions; a TrackTable uses it to turn
 * marks into keys on event tracks and those keys back into marks. SyncTrack holds the keys of one
 * track and interpolates between them, and TracksText writes and reads the picture tracks as text.
 * The round trips demand exact samples or bits, since a small drift would move an event or alter a
 * value on each save.
 */
#include "timeline/RowGrid.h"
#include "timeline/ScriptMarks.h"
#include "timeline/ScriptText.h"
#include "timeline/SyncTrack.h"
#include "timeline/TrackTable.h"
#include "timeline/TracksText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using Kind = SyncTrack::Interpolation;

// The key before the row decides the curve, and with t as the way from row 4 to row 8 the value is
// 10 + 20 * f(t). Smooth is t * t * (3 - 2t), which is 0.15625 at t = 0.25; Ramp is t * t, which
// is 0.0625 there. Before the first key and after the last the nearest key's value holds, so row
// -3 gives 10 and row 1000 gives 30.
TEST(SyncTrackTest, ValuesBetweenKeysFollowTheFirstKeysInterpolation)
{
    struct Case {
        Kind kind;
        double row;
        float expected;
    };
    // Keys 10 at row 4 and 30 at row 8: t = 0.25 at row 5, 0.5 at row 6.
    const Case cases[] = {
        {Kind::Step, 5, 10},        {Kind::Step, 7.99, 10},       {Kind::Linear, 5, 15},
        {Kind::Linear, 6, 20},      {Kind::Linear, 6.5, 22.5f},   {Kind::Smooth, 5, 10 + 20 * 0.15625f},
        {Kind::Smooth, 6, 20},      {Kind::Ramp, 5, 10 + 20 * 0.0625f}, {Kind::Ramp, 6, 15},
        {Kind::Linear, 0, 10},      {Kind::Linear, 4, 10},        {Kind::Linear, 8, 30},
        {Kind::Ramp, 1000, 30},     {Kind::Linear, -3, 10},
    };
    for (const Case& c : cases) {
        SyncTrack track;
        // The later key goes in first, so the track itself has to keep its keys in row order.
        track.setKey({8, 30, Kind::Step});
        track.setKey({4, 10, c.kind});
        EXPECT_FLOAT_EQ(track.valueAt(c.row), c.expected) << int(c.kind) << " at row " << c.row;
    }
}

TEST(SyncTrackTest, KeysReplaceOnTheirRowDeletesOfEmptyRowsChangeNothingAndTheTrackIsBounded)
{
    SyncTrack track;
    EXPECT_TRUE(track.empty());
    EXPECT_TRUE(track.setKey({3, 1, Kind::Linear}));
    // A second key on row 3 replaces value and interpolation and does not add to the count.
    EXPECT_TRUE(track.setKey({3, 2, Kind::Ramp}));
    ASSERT_EQ(track.keys().size(), 1u);
    EXPECT_EQ(track.keyAt(3)->value, 2);
    EXPECT_FALSE(track.deleteKey(4));
    EXPECT_EQ(track.keys().size(), 1u);
    EXPECT_TRUE(track.deleteKey(3));
    EXPECT_TRUE(track.empty());

    // Only even rows are used, which leaves row 1 free: the key refused there next is refused
    // because the track is full, not because the row is taken.
    for (std::uint32_t row = 0; row < SyncTrack::maxKeys; ++row) ASSERT_TRUE(track.setKey({row * 2, 1, Kind::Step}));
    EXPECT_FALSE(track.setKey({1, 5, Kind::Step}));
    EXPECT_TRUE(track.setKey({0, 5, Kind::Step})) << "a key on a row that has one still changes";
    EXPECT_EQ(track.keys().size(), SyncTrack::maxKeys);
}

// A row is the same sample as the script text's BAR.BEAT.FRACTION of it, for tempos and
// offsets that do not divide evenly into samples.
TEST(RowGridTest, RowsLandOnTheScriptTextsBeatsAndBack)
{
    const char* grids[] = {"bpm 125\noffset 0s\n", "bpm 127.3\noffset 0.4817s\n", "bpm 90\nbeats-per-bar 3\noffset @1002\n"};
    for (const char* head : grids) {
        RowGrid grid;
        // Starts as true so that the false expected below must have been written by takeScript.
        bool moved = true;
        ASSERT_TRUE(grid.takeScript(head, moved)) << head;
        EXPECT_FALSE(moved);
        std::string text = head;
        std::vector<std::uint32_t> rows;
        // A step of 7 passes through all eight rows of a beat in turn, and 286 marks stay below
        // the 640 that a script may hold.
        for (std::uint32_t row = 0; row < 2000; row += 7) {
            // The event does not matter here; only the time in front of it is compared.
            text += grid.scriptTime(row) + " white-flash\n";
            rows.push_back(row);
        }
        ScriptText script;
        ASSERT_TRUE(script.parse(text)) << script.errors()[0].text;
        ASSERT_EQ(script.marks().size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A row begins on its own sample: that position and one frame (4 bytes) later belong
            // to it, while one frame earlier is still the row before.
            const std::uint32_t position = grid.rowPosition(rows[i]);
            ASSERT_EQ(position, script.marks()[i].position) << head << " row " << rows[i];
            EXPECT_EQ(grid.rowOfPosition(position), rows[i]);
            EXPECT_EQ(grid.rowOfPosition(position + 4), rows[i]);
            if (rows[i] > 0) {
                EXPECT_EQ(grid.rowOfPosition(position - 4), rows[i] - 1);
            }
            // The fractional row is not exact, because a row's position is rounded to a whole
            // frame. With rows of some 2600 frames, half a frame is about 0.0002 of a row, inside
            // the tolerance.
            EXPECT_NEAR(grid.rowAt(position), double(rows[i]), 1e-3);
        }
    }
}

TEST(RowGridTest, TheDemosGridIsTheDefaultAndATempoChangeIsReported)
{
    RowGrid grid;
    // 125 bpm, 8 rows a beat: a row is 60 ms, 2646 sample frames.
    EXPECT_EQ(grid.rowPosition(1), 2646u * 4);
    EXPECT_EQ(grid.barBeat(0), "1.1");
    // 16 bars of 4 beats of 8 rows, then one beat and three rows: bar 17, beat 2, row 3. In the
    // script's form the three rows are 3/8 of a beat, so .375.
    EXPECT_EQ(grid.barBeat(8 * 4 * 16 + 8 + 3), "17.2:3");
    EXPECT_EQ(grid.scriptTime(8 * 4 * 16 + 8 + 3), "17.2.375");
    // An empty text tells the caller that the row cannot be written as a beat fraction without
    // losing its exact sample.
    grid.setRowsPerBeat(3);
    EXPECT_EQ(grid.scriptTime(1), "") << "a third of a beat has no exact decimal";
    bool moved = false;
    EXPECT_TRUE(grid.takeScript("bpm 120\n1.1 camera-0\nbpm 60 at 3.1\n", moved));
    EXPECT_TRUE(moved);
    // Three rows a beat are still set from above, so row 3 is one beat at 120 bpm, half a second
    // or 88,200 bytes. The change to 60 at bar 3 is reported but not followed.
    EXPECT_EQ(grid.rowPosition(3), 44100u * 4 / 2) << "rows follow the first grid";
    EXPECT_FALSE(grid.takeScript("1.1 camera-0\n", moved)) << "no bpm line";
}

namespace {
// Builds marks by way of the script parser, so that tests can write musical times. The parser's
// records are split into the two parallel arrays that setMarks takes.
ScriptMarks marksOf(const std::string& text)
{
    ScriptText script;
    EXPECT_TRUE(script.parse(text));
    ScriptMarks marks;
    marks.clear();
    std::vector<std::uint32_t> positions;
    std::vector<std::int32_t> events;
    for (const ScriptText::Mark& mark : script.marks()) {
        positions.push_back(mark.position);
        events.push_back(mark.event);
    }
    marks.setMarks(positions.data(), events.data(), int(positions.size()));
    return marks;
}
}

// Events on different tracks may share a row: 9.1 with its +1, +2 and +3 all lie on row 256. An
// event key's value is the number of frames after its row, which is how the exact sample survives
// the trip.
TEST(TrackTableTest, MarksBecomeEventKeysAndComeBackOnTheSameSamplesInTheSameOrder)
{
    const ScriptMarks marks = marksOf("bpm 125\n1.1 scene-brain\n9.1 logo-pulse\n9.1+1 white-flash\n9.1+2 camera-2\n"
                                      "9.1+3 camera-0\n16.3 white-flash\n17.1+64 glow-flash\n");
    RowGrid grid;
    TrackTable table;
    std::vector<std::string> notes;
    table.takeMarks(marks, grid, notes);
    EXPECT_TRUE(notes.empty()) << notes[0];
    const int flash = TrackTable::byName("event:white-flash");
    ASSERT_EQ(table.track(flash).keys().size(), 2u);
    // Bar 9 starts after 8 bars of 4 beats of 8 rows, so at row 256; the value 1 below is the +1.
    EXPECT_EQ(table.track(flash).keys()[0].row, 8u * 4 * 8);
    EXPECT_EQ(table.track(flash).keys()[0].value, 1.0f);

    std::vector<TrackTable::Mark> back;
    // Starts at -1 so that the 0 expected below must have been set by the call.
    int dropped = -1;
    table.eventMarks(grid, back, dropped);
    EXPECT_EQ(dropped, 0);
    ASSERT_EQ(back.size(), std::size_t(marks.markCount()));
    for (int i = 0; i < marks.markCount(); ++i) {
        EXPECT_EQ(back[std::size_t(i)].position, marks.markPosition(i)) << i;
        EXPECT_EQ(back[std::size_t(i)].event, marks.markEvent(i)) << i;
    }

    // Marks on one sample fire by event number, whatever their order was.
    table.takeMarks(marksOf("bpm 125\n2.1 camera-2\n2.1 camera-0\n"), grid, notes);
    // The second takeMarks replaced the keys of the first, so only the two new marks come back.
    table.eventMarks(grid, back, dropped);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].event, 0);
    EXPECT_EQ(back[1].event, 2);
}

TEST(TrackTableTest, MarksOffTheRowsMoveToTheNearestWithOneNoteEach)
{
    // Row 1 is at 10584 bytes: 10584 + 65 frames is off it (nearer row 1), 7000 is nearer row 1
    // than row 0; an event without a track and a second key on one row are left out.
    std::uint32_t positions[] = {7000, 10584 + 65 * 4, 10584 + 2 * 4, 20000};
    std::int32_t events[] = {4, 14, 14, 25};
    ScriptMarks marks;
    marks.clear();
    marks.setMarks(positions, events, 4);
    RowGrid grid;
    TrackTable table;
    std::vector<std::string> notes;
    // Marks are handled in the order given. The second has been moved to row 1 by the time the
    // third arrives, and since both are event 14 the third finds its row taken. An offset of 64
    // frames could be kept, as in the test above; 65 is one too many.
    table.takeMarks(marks, grid, notes);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_NE(notes[0].find("moved to row 1"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("moved to row 1"), std::string::npos) << notes[1];
    EXPECT_NE(notes[2].find("already has a key on row 1"), std::string::npos) << notes[2];
    EXPECT_NE(notes[3].find("event 25 has no track"), std::string::npos) << notes[3];
    // A mark that is moved lands on the row itself, so its offset is 0 and the old distance is
    // lost.
    EXPECT_EQ(table.track(4).keyAt(1)->value, 0.0f);
}

TEST(TrackTableTest, EveryTrackHasAUniqueNameThatMapsBack)
{
    for (int i = 0; i < TrackTable::trackCount; ++i) {
        const TrackTable::Info* info = TrackTable::info(i);
        ASSERT_NE(info, nullptr);
        // This also proves the names unique: if two tracks shared one, the lookup would give a
        // single index and fail for the other.
        EXPECT_EQ(TrackTable::byName(info->name), i) << info->name;
        EXPECT_NE(std::strchr(info->name, ':'), nullptr) << info->name;
        EXPECT_EQ(TrackTable::isEventTrack(i), std::strncmp(info->name, "event:", 6) == 0);
    }
    EXPECT_EQ(TrackTable::info(TrackTable::trackCount), nullptr);
    EXPECT_EQ(TrackTable::byName("fog:nowhere"), -1);
}

TEST(TracksTextTest, WrittenTracksReadBackBitForBit)
{
    // The values are hard to print: 0.1 and 1/3 have no exact binary form, one is tiny and
    // negative, and 4294967295 is the largest row there is.
    TrackTable table;
    table.track(TrackTable::pictureTrack(TrackTable::FogNear)).setKey({0, 0.1f, Kind::Linear});
    table.track(TrackTable::pictureTrack(TrackTable::FogNear)).setKey({4294967295u, -1e-7f, Kind::Ramp});
    table.track(TrackTable::pictureTrack(TrackTable::BrainFieldOfView)).setKey({17, 1.0f / 3.0f, Kind::Smooth});
    table.track(TrackTable::pictureTrack(TrackTable::CameraOverride)).setKey({5, 2, Kind::Step});
    const std::string text = TracksText::format(table, 6);
    TrackTable back;
    TracksText reader;
    ASSERT_TRUE(reader.parse(text, back)) << reader.errors()[0].text;
    EXPECT_EQ(reader.rowsPerBeat(), 6);
    // Tracks without keys are compared too, so a key read back into the wrong track is found.
    for (int i = 0; i < TrackTable::trackCount; ++i) {
        const auto& a = table.track(i).keys();
        const auto& b = back.track(i).keys();
        ASSERT_EQ(a.size(), b.size()) << i;
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].row, b[k].row);
            // Compares the bits, because == would accept 0 for -0.
            EXPECT_EQ(std::memcmp(&a[k].value, &b[k].value, sizeof(float)), 0);
            EXPECT_EQ(a[k].interpolation, b[k].interpolation);
        }
    }
}

TEST(TracksTextTest, EveryDamagedLineIsReportedAndGivesNoTracks)
{
    struct Case {
        const char* text;
        const char* says;
    };
    // Several cases sit just past a limit: row 4294967296 is one over 32 bits, 1e39 is too large
    // for a float, and 1001 rows a beat is one too many.
    const Case cases[] = {
        {"fog:near 0 1\n", "expected 'TRACK ROW VALUE INTERPOLATION'"},
        {"fog:nearer 0 1 step\n", "unknown track 'fog:nearer'"},
        {"event:white-flash 0 1 step\n", "its marks are in actions.txt"},
        {"fog:near -1 1 step\n", "is not a row"},
        {"fog:near 4294967296 1 step\n", "is not a row"},
        {"fog:near 0 nan step\n", "not a finite number"},
        {"fog:near 0 1e39 step\n", "not a finite number"},
        {"fog:near 0 1x step\n", "not a finite number"},
        {"fog:near 0 1 cubic\n", "not step, linear, smooth or ramp"},
        {"fog:near 0 1 step\nfog:near 0 2 step\n", "second key on row 0"},
        {"fog:near 0 1 step\nrows-per-beat 4\n", "before the first key"},
        {"rows-per-beat 0\n", "rows-per-beat N"},
        {"rows-per-beat 1001\n", "rows-per-beat N"},
    };
    for (const Case& c : cases) {
        TrackTable table;
        // The table starts with a key and the text opens with a valid line, so an empty table at
        // the end shows that neither the old keys nor the good line survive a failed parse.
        table.track(TrackTable::pictureTrack(TrackTable::FogFar)).setKey({1, 1, Kind::Step});
        TracksText reader;
        const std::string text = std::string("# a fixture\nfog:far 3 2 linear\n") + c.text;
        EXPECT_FALSE(reader.parse(text, table)) << c.text;
        ASSERT_FALSE(reader.errors().empty());
        EXPECT_NE(reader.errors().back().text.find(c.says), std::string::npos) << reader.errors().back().text;
        EXPECT_GE(reader.errors().back().line, 3);
        EXPECT_TRUE(table.pictureEmpty()) << c.text;
    }
}
