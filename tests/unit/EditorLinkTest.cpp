#include "support/TestSyncEditor.h"

#include "timeline/TrackTable.h"
#include "viewer/EditorLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {
// The player's link and a local editor, run in turns. `now` is the link's clock, moved by
// the tests themselves so that retries are counted without waiting for them.
struct LinkFixture : ::testing::Test {
    TestSyncEditor editor;
    EditorLink link;
    TrackTable tracks;
    double now = 100.0;
    EditorLink::Changes seen;

    void SetUp() override { link.open("127.0.0.1", editor.port()); }

    // Polls until the condition holds (at most five seconds of real time); the changes of
    // every poll are gathered in `seen`.
    bool pumpUntil(const std::function<bool()>& done)
    {
        seen = EditorLink::Changes{};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < limit) {
            editor.service();
            link.poll(tracks, now);
            const EditorLink::Changes& c = link.changes();
            if (c.connected) seen.connected = true;
            if (c.rowSet) seen.rowSet = true, seen.row = c.row;
            if (c.pauseSet) seen.pauseSet = true, seen.paused = c.paused;
            if (c.saveAsked) seen.saveAsked = true;
            if (c.eventsEdited) {
                if (!seen.eventsEdited || c.firstEventRow < seen.firstEventRow) seen.firstEventRow = c.firstEventRow;
                seen.eventsEdited = true;
            }
            if (c.pictureEdited) seen.pictureEdited = true;
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void connect()
    {
        ASSERT_TRUE(pumpUntil([&] {
            return link.state() == EditorLink::State::Connected &&
                   editor.requestedTracks().size() == std::size_t(TrackTable::trackCount);
        }));
    }
    // Sends and polls until the link has had time to take it: the editor's bytes are on
    // loopback at once, two quiet polls after they were sent suffice.
    void deliver(const std::vector<std::uint8_t>& bytes)
    {
        editor.sendRaw(bytes);
        int polls = 0;
        pumpUntil([&] { return ++polls > 20; });
    }
};
}

TEST_F(LinkFixture, GreetsAndAsksForEveryTrackInTableOrderByteForByte)
{
    connect();
    std::string expected = "hello, synctracker!";
    for (int i = 0; i < TrackTable::trackCount; ++i) {
        const std::string name = TrackTable::info(i)->name;
        expected += char(2);
        expected += std::string("\0\0\0", 3) + char(name.size());
        expected += name;
    }
    EXPECT_EQ(editor.received, expected);
    EXPECT_TRUE(seen.connected);
    EXPECT_EQ(link.connectionCount(), 1);
}

TEST_F(LinkFixture, EveryEditorCommandTakesEffect)
{
    tracks.track(3).setKey({1, 1, SyncTrack::Interpolation::Step});
    connect();
    EXPECT_TRUE(tracks.track(3).empty()) << "a connection starts from the editor's keys";
    const int fog = TrackTable::pictureTrack(TrackTable::FogFar);
    for (std::uint8_t kind = 0; kind < 4; ++kind) deliver(TestSyncEditor::setKey(fog, 10 + kind, 2.5f + kind, kind));
    EXPECT_TRUE(seen.pictureEdited);
    ASSERT_EQ(tracks.track(fog).keys().size(), 4u);
    EXPECT_EQ(tracks.track(fog).keyAt(12)->value, 4.5f);
    EXPECT_EQ(tracks.track(fog).keyAt(13)->interpolation, SyncTrack::Interpolation::Ramp);

    deliver(TestSyncEditor::setKey(4, 300, 1, 0));
    EXPECT_TRUE(seen.eventsEdited);
    EXPECT_EQ(seen.firstEventRow, 300u);
    EXPECT_FALSE(seen.pictureEdited);

    deliver(TestSyncEditor::deleteKey(fog, 11));
    EXPECT_EQ(tracks.track(fog).keys().size(), 3u);
    deliver(TestSyncEditor::deleteKey(fog, 11));
    EXPECT_FALSE(seen.pictureEdited) << "a row without a key: nothing to change";
    EXPECT_EQ(link.state(), EditorLink::State::Connected);

    deliver(TestSyncEditor::setRow(77));
    EXPECT_TRUE(seen.rowSet);
    EXPECT_EQ(seen.row, 77u);
    deliver(TestSyncEditor::pause(true));
    EXPECT_TRUE(seen.pauseSet && seen.paused);
    deliver(TestSyncEditor::pause(false));
    EXPECT_TRUE(seen.pauseSet && !seen.paused);
    deliver(TestSyncEditor::saveTracks());
    EXPECT_TRUE(seen.saveAsked);
}

TEST_F(LinkFixture, MessagesSplitAnywhereAreTakenWhole)
{
    connect();
    std::vector<std::uint8_t> stream;
    for (const auto& message : {TestSyncEditor::setKey(5, 8, 1, 0), TestSyncEditor::setKey(5, 16, 3, 1),
                                TestSyncEditor::deleteKey(5, 8), TestSyncEditor::setRow(42), TestSyncEditor::pause(true)})
        stream.insert(stream.end(), message.begin(), message.end());
    EditorLink::Changes all;
    for (std::uint8_t byte : stream) {
        editor.sendRaw({byte});
        for (int i = 0; i < 3; ++i) {
            editor.service();
            link.poll(tracks, now);
            if (link.changes().rowSet) all.rowSet = true, all.row = link.changes().row;
            if (link.changes().pauseSet) all.pauseSet = true;
        }
        // Nothing acts on the part of a message.
        if (tracks.track(5).keys().empty()) {
            EXPECT_FALSE(all.rowSet);
        }
    }
    pumpUntil([&] { return seen.pauseSet || all.pauseSet; });
    ASSERT_EQ(tracks.track(5).keys().size(), 1u);
    EXPECT_EQ(tracks.track(5).keys()[0].row, 16u);
    EXPECT_EQ(tracks.track(5).keys()[0].interpolation, SyncTrack::Interpolation::Linear);
    EXPECT_TRUE(all.rowSet);
    EXPECT_EQ(all.row, 42u);
    EXPECT_TRUE(all.pauseSet || seen.pauseSet);
    EXPECT_EQ(link.state(), EditorLink::State::Connected);
}

TEST_F(LinkFixture, ProtocolFaultsEndTheConnectionWithTheReasonAndTheLinkTriesAgain)
{
    struct Case {
        const char* greeting;
        std::vector<std::uint8_t> message;
        const char* reason;
    };
    const Case cases[] = {
        {"hello, demo?", {}, "did not answer the greeting"},
        {"hello, demo!", {9}, "unknown command 9"},
        {"hello, demo!", {2, 0, 0, 0, 0}, "unknown command 2"},
        {"hello, demo!", TestSyncEditor::setKey(TrackTable::trackCount, 0, 1, 0), "track 30 does not exist"},
        {"hello, demo!", TestSyncEditor::deleteKey(0xFFFFFFFFu, 0), "track 4294967295 does not exist"},
        {"hello, demo!", TestSyncEditor::setKey(0, 0, 1, 4), "interpolation 4"},
    };
    for (const Case& c : cases) {
        editor.greeting = c.greeting;
        const int before = editor.accepted;
        ASSERT_TRUE(pumpUntil([&] { return editor.accepted > before && editor.received.size() >= 19; })) << c.reason;
        if (!c.message.empty()) {
            ASSERT_TRUE(pumpUntil([&] { return link.state() == EditorLink::State::Connected; }));
            editor.sendRaw(c.message);
        }
        ASSERT_TRUE(pumpUntil([&] { return link.state() == EditorLink::State::Lost; })) << c.reason;
        EXPECT_NE(link.reason().find(c.reason), std::string::npos) << link.reason();
        EXPECT_TRUE(pumpUntil([&] { return !editor.hasClient(); })) << "the editor sees the connection end";
        now += EditorLink::retrySeconds;
    }
}

TEST_F(LinkFixture, ALostEditorIsTriedOnceASecondAndTheKeysComeAgain)
{
    connect();
    deliver(TestSyncEditor::setKey(TrackTable::pictureTrack(TrackTable::GlowSize), 4, 2, 1));
    editor.dropClient();
    editor.stopListening();
    ASSERT_TRUE(pumpUntil([&] { return link.state() == EditorLink::State::Lost; }));
    EXPECT_EQ(tracks.track(TrackTable::pictureTrack(TrackTable::GlowSize)).keys().size(), 1u)
        << "the demo goes on with the keys it had";

    // Refused while the editor is away: one attempt a second, the link stays lost.
    const int attempts = link.attemptCount();
    for (int second = 1; second <= 3; ++second) {
        now += 0.5;
        int polls = 0;
        pumpUntil([&] { return ++polls > 30; });
        EXPECT_EQ(link.attemptCount(), attempts + second - 1);
        now += 0.5;
        pumpUntil([&] { return link.attemptCount() == attempts + second; });
        EXPECT_EQ(link.state(), EditorLink::State::Lost);
    }
    ASSERT_TRUE(editor.listenAgain());
    const int before = editor.accepted;
    now += 0.4;
    int polls = 0;
    pumpUntil([&] { return ++polls > 50; });
    EXPECT_EQ(editor.accepted, before) << "no attempt before a second has passed";
    now += 0.6;
    connect();
    EXPECT_EQ(link.connectionCount(), 2);
    EXPECT_TRUE(seen.connected);
    EXPECT_TRUE(tracks.track(TrackTable::pictureTrack(TrackTable::GlowSize)).empty()) << "the editor's keys again";
}

TEST_F(LinkFixture, ThePlayingRowIsSentWhenItChangesButNeverARowTheEditorSet)
{
    connect();
    link.playingAt(0);
    link.playingAt(0);
    link.playingAt(1);
    deliver(TestSyncEditor::setRow(500));
    link.playingAt(500);
    link.playingAt(501);
    int polls = 0;
    pumpUntil([&] { return ++polls > 20; });
    EXPECT_EQ(editor.rowsSent(), (std::vector<std::uint32_t>{0, 1, 501}));
}

TEST(EditorLinkAddressTest, OnlyPortsAndLoopbackHostsAreTaken)
{
    struct Case {
        const char* text;
        bool good;
        const char* host;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"1338", true, "127.0.0.1", 1338},      {"localhost:9000", true, "localhost", 9000},
        {"127.0.0.2:1", true, "127.0.0.2", 1},  {"[::1]:65535", true, "::1", 65535},
        {"0", false, "", 0},                    {"65536", false, "", 0},
        {"12ab", false, "", 0},                 {"10.0.0.1:1338", false, "", 0},
        {"192.168.1.4:1338", false, "", 0},     {"editor.example:1338", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host, why;
        std::uint16_t port = 0;
        EXPECT_EQ(EditorLink::parseAddress(c.text, host, port, why), c.good) << c.text;
        if (c.good) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}
