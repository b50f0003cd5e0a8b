// The player under a local sync editor, on the build's demo: the editor's rows seek the
// reference timeline, its pause pauses, its keys change the marks and the picture at once
// (an edit before the frame shown runs the timeline again from a snapshot that holds), and
// its save writes files that give the demo's marks back byte for byte.
#include "director/DemoDirector.h"
#include "support/DemoTimelineTest.h"
#include "support/TestFiles.h"
#include "support/TestSyncEditor.h"
#include "timeline/ScriptText.h"
#include "timeline/TracksText.h"
#include "viewer/SyncSession.h"
#include "viewer/Transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {
class SyncSessionTest : public DemoTimelineTest {
protected:
    void SetUp() override
    {
        DemoTimelineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        original = director->marks;
        transport.begin(*director, timeline, output, Pacing::Music, 0, -1, false);
        session.open("127.0.0.1", editor.port(), 8, saveDir.path());
    }

    // One displayed frame: the session, the transport (the music moves on a frame while
    // playing), then the row shown to the editor.
    void step()
    {
        editor.service();
        session.frame(*director, timeline, transport, now);
        if (!transport.isPaused()) output.advance(output.bytesPerSecond() / 60 / 4 * 4);
        transport.frame();
        session.shown(*director, transport);
    }
    bool stepUntil(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    void connectPaused()
    {
        ASSERT_TRUE(stepUntil([&] { return editor.requestedTracks().size() == std::size_t(TrackTable::trackCount); }));
        editor.sendRaw(TestSyncEditor::pause(true));
        ASSERT_TRUE(stepUntil([&] { return transport.isPaused(); }));
    }
    // The editor sends the keys of the demo's own marks, as it does for a document that
    // rocket-export made, and the player takes them all.
    void sendDemoKeys()
    {
        TrackTable keys;
        std::vector<std::string> notes;
        keys.takeMarks(original, director->trackRows, notes);
        ASSERT_TRUE(notes.empty());
        for (int track = 0; track < TrackTable::eventTrackCount; ++track)
            for (const SyncTrack::Key& key : keys.track(track).keys())
                editor.sendRaw(TestSyncEditor::setKey(std::uint32_t(track), key.row, key.value, 0));
        ASSERT_TRUE(stepUntil([&] { return director->marks.sameMarks(original); }));
    }
    // The editor's row: rows of 8 a beat at 125 bpm, 4 beats a bar.
    static std::uint32_t rowOf(int bar, int beat) { return std::uint32_t(((bar - 1) * 4 + beat - 1) * 8); }

    TestSyncEditor editor;
    TestDir saveDir;
    Transport transport;
    SyncSession session;
    ScriptMarks original{};
    double now = 1000.0;
};
}

TEST_F(SyncSessionTest, TheEditorsRowSeeksItsPausePausesAndTheRowsPlayedGoBack)
{
    connectPaused();
    sendDemoKeys();
    // 5.1 is the demo's camera-1 mark: the row's frame is the one that fires it.
    const std::uint32_t row = rowOf(5, 1);
    editor.sendRaw(TestSyncEditor::setRow(row));
    const long frame = timeline.frameFiringAt(director->trackRows.rowPosition(row));
    ASSERT_TRUE(stepUntil([&] { return timeline.currentFrame() == frame; }));
    EXPECT_EQ(director->activeCamera, 1);
    EXPECT_EQ(timeline.report().markEvent, 1);
    EXPECT_TRUE(transport.isPaused());

    // (Rows went to the editor before its pause came, while the demo played from the start.)
    const std::size_t earlier = editor.rowsSent().size();
    editor.sendRaw(TestSyncEditor::pause(false));
    ASSERT_TRUE(stepUntil([&] { return !transport.isPaused(); }));
    ASSERT_TRUE(stepUntil([&] { return director->trackRows.rowOfPosition(director->lastFrame.position) >= row + 3; }));
    editor.sendRaw(TestSyncEditor::pause(true));
    ASSERT_TRUE(stepUntil([&] { return transport.isPaused(); }));
    std::vector<std::uint32_t> sent = editor.rowsSent();
    sent.erase(sent.begin(), sent.begin() + long(earlier));
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), row + 1) << "the row the editor set is not sent back";
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i], sent[i - 1] + 1) << "each row once, in order";
}

// Edits of the marks before the frame shown run it again; the state is then the one a
// timeline recorded from scratch with the new marks gives.
TEST_F(SyncSessionTest, MarkEditsTakeEffectAtOnceWhilePausedAndWhilePlaying)
{
    connectPaused();
    sendDemoKeys();
    const std::uint32_t at = rowOf(6, 1);
    editor.sendRaw(TestSyncEditor::setRow(at));
    const long frame = timeline.frameFiringAt(director->trackRows.rowPosition(at));
    ASSERT_TRUE(stepUntil([&] { return timeline.currentFrame() == frame; }));
    ASSERT_EQ(director->flashWhite.alpha, 0.0f);

    // A white flash two rows before the frame shown is up in it at once.
    const int reruns = session.reruns();
    editor.sendRaw(TestSyncEditor::setKey(4, at - 2, 0, 0));
    ASSERT_TRUE(stepUntil([&] { return session.reruns() > reruns; }));
    EXPECT_EQ(timeline.currentFrame(), frame);
    EXPECT_GT(director->flashWhite.alpha, 0.0f);
    const float alpha = director->flashWhite.alpha;
    const int fired = director->marks.nextMark();
    EXPECT_LT(timeline.validSnapshots(), std::size_t(timeline.lastFrame() / ReferenceTimeline::snapshotSpacing + 1));

    // The same state as a timeline recorded again with these marks.
    timeline.rebuild(frame, false);
    EXPECT_EQ(director->flashWhite.alpha, alpha);
    EXPECT_EQ(director->marks.nextMark(), fired);

    // A key on a row without one is ignored; deleting the flash takes it away again.
    editor.sendRaw(TestSyncEditor::deleteKey(4, at - 1));
    editor.sendRaw(TestSyncEditor::deleteKey(4, at - 2));
    ASSERT_TRUE(stepUntil([&] { return session.reruns() > reruns + 1; }));
    EXPECT_EQ(director->flashWhite.alpha, 0.0f);
    EXPECT_TRUE(director->marks.sameMarks(original));

    // While playing, a mark put ahead of the frame shown fires when the music reaches it,
    // without running anything again.
    const int before = session.reruns();
    editor.sendRaw(TestSyncEditor::setKey(14, at + 8, 0, 0));
    editor.sendRaw(TestSyncEditor::pause(false));
    const std::uint32_t flashAt = director->trackRows.rowPosition(at + 8);
    ASSERT_TRUE(stepUntil([&] { return director->lastFrame.position > flashAt + 44100; }));
    EXPECT_EQ(session.reruns(), before);
    bool firedGlow = false;
    for (int i = 0; i < director->marks.nextMark(); ++i) firedGlow |= director->marks.markEvent(i) == 14;
    EXPECT_TRUE(firedGlow);
}

TEST_F(SyncSessionTest, APictureKeyShowsInTheNextFrameWhilePaused)
{
    connectPaused();
    editor.sendRaw(TestSyncEditor::setRow(rowOf(3, 1)));
    ASSERT_TRUE(stepUntil([&] { return timeline.currentFrame() > 0; }));
    step();
    const std::vector<std::uint8_t> before = readAll();
    step();
    ASSERT_TRUE(readAll() == before) << "a paused frame holds its picture";
    editor.sendRaw(TestSyncEditor::setKey(std::uint32_t(TrackTable::pictureTrack(TrackTable::BrainFieldOfView)), 0, 100, 0));
    ASSERT_TRUE(stepUntil([&] { return !director->tracks.track(TrackTable::pictureTrack(TrackTable::BrainFieldOfView)).empty(); }));
    EXPECT_TRUE(readAll() != before) << "drawn in the frame that took the key";
}

TEST_F(SyncSessionTest, SaveWritesFilesThatGiveTheDemosMarksBack)
{
    connectPaused();
    sendDemoKeys();
    const int fog = TrackTable::pictureTrack(TrackTable::FogFar);
    editor.sendRaw(TestSyncEditor::setKey(std::uint32_t(fog), 16, 900.5f, 2));
    editor.sendRaw(TestSyncEditor::saveTracks());
    ASSERT_TRUE(stepUntil([&] { return std::string(session.status(now)).find("saved the tracks") != std::string::npos; }));
    EXPECT_EQ(readBytes(saveDir.file("actions.bin")), readBytes("escena/actions.bin"));
    const std::vector<std::uint8_t> text = readBytes(saveDir.file("actions.txt"));
    ScriptText script;
    ASSERT_TRUE(script.parse(std::string(text.begin(), text.end())));
    EXPECT_EQ(script.toBytes(), readBytes("escena/actions.bin"));
    const std::vector<std::uint8_t> tracksText = readBytes(saveDir.file("tracks.txt"));
    TrackTable back;
    TracksText reader;
    ASSERT_TRUE(reader.parse(std::string(tracksText.begin(), tracksText.end()), back));
    ASSERT_EQ(back.track(fog).keys().size(), 1u);
    EXPECT_EQ(back.track(fog).keys()[0].value, 900.5f);
    EXPECT_EQ(back.track(fog).keys()[0].interpolation, SyncTrack::Interpolation::Smooth);
    // The line goes after a few seconds; the link's state stays.
    now += 10;
    EXPECT_STREQ(session.status(now), "editor connected");
}

TEST_F(SyncSessionTest, TheDemoPlaysOnWithoutAnEditorAndTheLinkSaysSo)
{
    editor.stopListening();
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(session.editor().state(), EditorLink::State::Lost);
    EXPECT_STREQ(session.status(now), "editor lost (Connection refused)");
    EXPECT_TRUE(director->marks.sameMarks(original)) << "the files' marks play on";
}
