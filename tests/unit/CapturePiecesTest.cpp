#include "capture/CaptureJoin.h"
#include "capture/CapturePieces.h"
#include "viewer/PictureCuts.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {
std::string pieces(const std::vector<CapturePiece>& list)
{
    std::string out;
    for (const CapturePiece& s : list) out += std::to_string(s.first) + "-" + std::to_string(s.last) + " ";
    return out;
}
}

TEST(CapturePieces, PiecesStartOnlyAfterCoveringFramesAndTheCostliestIsAsCheapAsItCanBe)
{
    struct Case {
        long long first, last;
        std::vector<long long> starts;
        int pieces;
        const char* expected;
        double replayCost = 0;
    };
    const Case cases[] = {
        // No place to cut: one piece, whatever the jobs.
        {0, 99, {}, 8, "0-99 "},
        {0, 99, {50}, 1, "0-99 "},
        {0, 99, {50}, 2, "0-49 50-99 "},
        // Cuts outside the range, or at its first frame, are no cuts.
        {10, 99, {5, 10, 100, 150}, 4, "10-99 "},
        // The longest run between cuts bounds every split.
        {0, 99, {10, 20, 30, 90}, 2, "0-29 30-99 "},
        {0, 99, {10, 20, 30, 90}, 3, "0-29 30-89 90-99 "},
        // Evenly placed cuts: as even as the cuts allow, and never more pieces than asked.
        {0, 999, {100, 200, 300, 400, 500, 600, 700, 800, 900}, 4, "0-299 300-599 600-899 900-999 "},
        {0, 999, {100, 200, 300, 400, 500, 600, 700, 800, 900}, 5, "0-199 200-399 400-599 600-799 800-999 "},
        {0, 999, {100, 200, 300, 400, 500, 600, 700, 800, 900}, 64,
         "0-99 100-199 200-299 300-399 400-499 500-599 600-699 700-799 800-899 900-999 "},
        // Running the frames before a piece costs too: the later pieces are the shorter.
        {0, 999, {250, 400, 500, 600, 750}, 3, "0-599 600-749 750-999 ", 0.5},
        {0, 999, {100, 200, 300, 400, 500, 600, 700, 800, 900}, 2, "0-599 600-999 ", 0.25},
        {0, 999, {100, 200, 300, 400, 500, 600, 700, 800, 900}, 4, "0-399 400-699 700-899 900-999 ", 0.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pieces(splitCapture(c.first, c.last, c.starts, c.pieces, c.replayCost)), c.expected)
            << c.first << "-" << c.last << " in " << c.pieces;
    }
}

TEST(CapturePieces, FrameRangesAndPieceNamesAreReadExactly)
{
    long long a = -1;
    long long b = -1;
    EXPECT_TRUE(parseFrameRange("0-9456", a, b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 9456);
    EXPECT_TRUE(parseFrameRange("7-7", a, b));
    for (const char* bad : {"", "5", "9-3", "-3", "3-", "a-b", "1-2-3", " 1-2", "1.5-3", "+1-2"}) {
        EXPECT_FALSE(parseFrameRange(bad, a, b)) << bad;
    }
    CapturePiece piece{931, 1852};
    EXPECT_EQ(pieceVideoName(piece), "frames-000931-001852.nut");
    CapturePiece read;
    EXPECT_TRUE(parsePieceHashesName(pieceHashesName(piece), read));
    EXPECT_EQ(read.first, 931);
    EXPECT_EQ(read.last, 1852);
    for (const char* other : {"frames-931-1852.hashes", "frames-000931-001852.hashes.part", "frames-000931-001852.nut",
                              "pieces.ffconcat", "frames-001852-000931.hashes"}) {
        EXPECT_FALSE(parsePieceHashesName(other, read)) << other;
    }
    // The capture frame at any rate shows the nearest 60 fps frame.
    EXPECT_EQ(captureReferenceFrame(7, 60), 7);
    EXPECT_EQ(captureReferenceFrame(7, 30), 14);
    EXPECT_EQ(captureReferenceFrame(1, 120), 1);
    EXPECT_EQ(captureReferenceFrame(2, 120), 1);
}

TEST(CapturePieces, TelevisionRatesAreExactFractions)
{
    FrameRate rate;
    for (const char* text : {"60000/1001", "30000/1001", "24000/1001", "50", "1000"}) {
        EXPECT_TRUE(FrameRate::parse(text, rate)) << text;
        EXPECT_EQ(rate.text(), text);
    }
    for (const char* bad : {"", "0", "60/0", "1001/", "/1001", "2001/2", "60.5", "-60", "60/1/2", " 60", "1e3"}) {
        EXPECT_FALSE(FrameRate::parse(bad, rate)) << bad;
    }
    const FrameRate ntsc(60000, 1001);
    // Frame 999 is 999.999 frames of the 60 fps timeline in: it shows reference frame 1000.
    EXPECT_EQ(captureReferenceFrame(999, ntsc), 1000);
    EXPECT_EQ(captureReferenceFrame(60000, ntsc), 60060);
    // 30 frames at 30000/1001 are 1.001 s of music, whole sample frames.
    EXPECT_EQ(captureFramePosition(30, 176400, FrameRate(30000, 1001)), 176576u);
    // A piece lasts its frames to the microsecond: 37 frames at 60000/1001.
    EXPECT_EQ(pieceSeconds({0, 36}, ntsc), "0.617283");
    EXPECT_EQ(pieceSeconds({60, 119}, 60), "1.000000");
}

TEST(CapturePieces, CommandLinesReadBackAsTheSameWords)
{
    const std::vector<std::string> words = {"/opt/durvo", "--capture", "/tmp/it's here/demo.mp4", "", "a b", "$(rm -rf ~)",
                                            "--segment", "0-930"};
    const std::string line = shellCommandLine(words);
    EXPECT_EQ(line.rfind("/opt/durvo --capture '/tmp/it'\\''s here/demo.mp4' '' 'a b' '$(rm -rf ~)' --segment 0-930", 0),
              0u)
        << line;
    // The shell itself splits it back into the very same words.
    CommandResult echoed = runCommand("printf '%s\\n' " + shellCommandLine(std::vector<std::string>(words.begin() + 1, words.end())));
    std::string expected;
    for (std::size_t i = 1; i < words.size(); ++i) expected += words[i] + "\n";
    EXPECT_EQ(echoed.out, expected);
}

TEST(CapturePieces, TheJoinTakesCompletePiecesInOrderAndNamesTheFirstMissingFrame)
{
    TestDir dir;
    auto piece = [&](long long first, long long last) {
        std::ofstream(dir.file(pieceHashesName({first, last}))) << "0\n";
    };
    piece(0, 9);
    piece(10, 19);
    piece(10, 14);  // a piece of another split, left behind
    piece(20, 29);
    std::ofstream(dir.file("frames-000030-000039.hashes.part")) << "unfinished\n";
    std::vector<CapturePiece> found;
    std::string problem;
    ASSERT_TRUE(CaptureJoin::findPieces(dir.path(), 0, 29, found, problem)) << problem;
    EXPECT_EQ(pieces(found), "0-9 10-19 20-29 ");
    EXPECT_TRUE(CaptureJoin::findPieces(dir.path(), 10, 14, found, problem)) << problem;
    EXPECT_EQ(pieces(found), "10-14 ");
    EXPECT_FALSE(CaptureJoin::findPieces(dir.path(), 0, 39, found, problem));
    EXPECT_NE(problem.find("starts at frame 30"), std::string::npos) << problem;
    EXPECT_FALSE(CaptureJoin::findPieces(dir.path(), 5, 29, found, problem));
    EXPECT_NE(problem.find("starts at frame 5"), std::string::npos) << problem;
}

TEST(CapturePieces, APiecesRecordReadsBackAndNamesWhatDiffersFromTheJoins)
{
    CapturePlan plan;
    std::string error;
    ASSERT_TRUE(planCapture("/out/clip.mp4", 800, 600, 60, true, CaptureOptions{}, plan, error)) << error;
    const PieceRecord wanted = pieceRecordFor(plan, {930, 1851}, "0123456789abcdef");
    PieceRecord record = wanted;
    record.videoBytes = 123456;
    PieceRecord read;
    ASSERT_TRUE(parsePieceRecord(pieceRecordText(record), read));
    EXPECT_EQ(pieceRecordText(read), pieceRecordText(record));
    EXPECT_EQ(pieceRecordDifference(read, wanted), "");

    struct Case {
        void (*change)(PieceRecord&);
        const char* said;
    };
    const Case cases[] = {
        {[](PieceRecord& r) { r.width = 640; r.height = 480; }, "made at 640x480, not 800x600"},
        {[](PieceRecord& r) { r.modeWidth = 320; r.modeHeight = 200; }, "made of the mode 320x200, not 0x0"},
        {[](PieceRecord& r) { r.fps = "30000/1001"; }, "made at 30000/1001 fps, not 60"},
        {[](PieceRecord& r) { r.supersample = 2; }, "made at --supersample 2, not 1"},
        {[](PieceRecord& r) { r.codec = "vp9"; }, "made with vp9, not h264"},
        {[](PieceRecord& r) { r.crf = 30; }, "made at --crf 30, not 18"},
        {[](PieceRecord& r) { r.preset = "medium"; }, "made with --preset medium, not veryfast"},
        {[](PieceRecord& r) { r.build = "fedcba9876543210"; }, "made by another build of durvo"},
        {[](PieceRecord& r) { r.frames = 433; }, "incomplete: 433 of its 922 frames"},
        {[](PieceRecord& r) { r.piece.last = 1850; }, "its record is of frames 930-1850"},
    };
    for (const Case& c : cases) {
        PieceRecord changed = record;
        c.change(changed);
        ASSERT_TRUE(parsePieceRecord(pieceRecordText(changed), read));
        EXPECT_EQ(pieceRecordDifference(read, wanted), c.said);
    }
    // A record cut short or of something else is no record.
    const std::string text = pieceRecordText(record);
    EXPECT_FALSE(parsePieceRecord(text.substr(0, text.size() / 2), read));
    EXPECT_FALSE(parsePieceRecord("frames 930-1851\n", read));
    EXPECT_FALSE(parsePieceRecord("durvo piece\nframes 930-\n", read));
}
