#include "layers2d/LayerFileReader.h"
#include "layers2d/LayerFileWriter.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {
std::vector<std::uint8_t> fakeJpeg(std::size_t length, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = std::uint8_t(seed + i * 7);
    return bytes;
}

struct ReadResult {
    int count = -1;
    std::vector<LayerRecord> records;
    bool ok = false;
    std::string damage;
};

ReadResult readAll(const std::vector<std::uint8_t>& bytes)
{
    TestDir dir;
    writeBytes(dir.file("f.h2d"), bytes);
    std::FILE* file = std::fopen(dir.file("f.h2d").c_str(), "rb");
    ReadResult result;
    if (!file) return result;
    LayerFileReader reader(file);
    reader.readHead();
    result.count = reader.recordCount();
    LayerRecord record;
    while (reader.nextRecord(record)) result.records.push_back(record);
    result.ok = reader.ok();
    result.damage = reader.damage();
    std::fclose(file);
    return result;
}
}

TEST(LayerFile, OneRecordIsFortyOnePlusNBytesLaidOutByteByByte)
{
    const std::size_t n = 37;
    std::vector<std::uint8_t> jpeg = fakeJpeg(n, 3);
    ByteWriter expected;
    expected.zeros(28).u8(0).u8(1).u8(4).text("logo").u8(0).u32(std::uint32_t(n)).bytes(jpeg).u8(0);
    ASSERT_EQ(expected.data.size(), 41 + n);

    LayerFileWriter writer;
    writer.addRecord(0, "logo", jpeg);
    std::vector<std::uint8_t> written = writer.bytes();
    EXPECT_EQ(written, expected.data);
    EXPECT_EQ(written[29], 1);
    EXPECT_EQ(written[30], 4);
    EXPECT_EQ(std::string(written.begin() + 31, written.begin() + 35), "logo");
    EXPECT_EQ(written[35], 0);
    EXPECT_EQ(written[36], n);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 40, written.begin() + 40 + n), jpeg);

    ReadResult read = readAll(written);
    ASSERT_TRUE(read.ok) << read.damage;
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].slot, 0);
    EXPECT_EQ(read.records[0].name, "logo");
    EXPECT_EQ(read.records[0].jpegOffset, 40);
    EXPECT_EQ(read.records[0].jpegLength, n);
}

TEST(LayerFile, RecordsFollowOneByteAfterEachStreamWhateverThePadHolds)
{
    LayerFileWriter writer;
    writer.addRecord(7, "", fakeJpeg(5, 1));
    writer.addRecord(7, "second", fakeJpeg(9, 2));
    writer.addRecord(12, "no slot", fakeJpeg(4, 3));
    writer.addRecord(2, std::string(80, 'n'), fakeJpeg(3, 4));
    std::vector<std::uint8_t> bytes = writer.bytes();
    // Head and reserved byte hold anything; so do the pad bytes.
    for (int i = 0; i < 29; ++i) bytes[std::size_t(i)] = std::uint8_t(0xA0 + i);
    bytes[30 + 1 + 0 + 1 + 4 + 5] = 0xFF;

    ReadResult read = readAll(bytes);
    ASSERT_TRUE(read.ok) << read.damage;
    ASSERT_EQ(read.count, 4);
    ASSERT_EQ(read.records.size(), 4u);
    EXPECT_EQ(read.records[0].jpegOffset, 36);
    EXPECT_EQ(read.records[1].slot, 7);
    EXPECT_EQ(read.records[1].name, "second");
    EXPECT_EQ(read.records[1].jpegOffset, 36 + 5 + 1 + 1 + 6 + 1 + 4);
    EXPECT_EQ(read.records[2].slot, 12) << "the reader reports slots as stored";
    EXPECT_EQ(read.records[3].name, std::string(51, 'n')) << "the writer cuts names to 51 bytes";
    EXPECT_EQ(read.records[3].jpegLength, 3u);
    EXPECT_EQ(read.records[3].jpegOffset + 3 + 1, std::int64_t(bytes.size()));
}

TEST(LayerFile, CountZeroReadsNoRecordButTheFirstCanStillBeRead)
{
    LayerFileWriter empty;
    std::vector<std::uint8_t> bytes = empty.bytes();
    EXPECT_EQ(bytes.size(), 30u);
    ReadResult read = readAll(bytes);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.count, 0);
    EXPECT_TRUE(read.records.empty());

    LayerFileWriter one;
    one.addRecord(4, "glow", fakeJpeg(12, 5));
    bytes = one.bytes();
    bytes[29] = 0;
    TestDir dir;
    writeBytes(dir.file("g.h2d"), bytes);
    std::FILE* file = std::fopen(dir.file("g.h2d").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    LayerFileReader reader(file);
    reader.readHead();
    LayerRecord record;
    EXPECT_FALSE(reader.nextRecord(record));
    ASSERT_TRUE(reader.firstRecord(record));
    EXPECT_EQ(record.slot, 4);
    EXPECT_EQ(record.jpegLength, 12u);
    std::fclose(file);
}

TEST(LayerFile, DamageKeepsTheCompleteRecordsAndNamesWhatIsWrong)
{
    LayerFileWriter writer;
    writer.addRecord(0, "a", fakeJpeg(20, 1));
    writer.addRecord(1, "bb", fakeJpeg(30, 2));
    const std::vector<std::uint8_t> good = writer.bytes();
    const std::size_t secondHead = 30 + 1 + 1 + 1 + 4 + 20 + 1;
    const std::size_t secondStream = secondHead + 1 + 2 + 1 + 4;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t recordsKept;
        const char* reasonHas;
    };
    auto cut = [&](std::size_t length) { return std::vector<std::uint8_t>(good.begin(), good.begin() + length); };
    std::vector<std::uint8_t> longLength = good;
    longLength[secondHead + 4] = 0xFF;  // second stream length's low byte
    std::vector<std::uint8_t> moreCounted = good;
    moreCounted[29] = 3;
    std::vector<std::uint8_t> hugeName = cut(30);
    hugeName.push_back(200);
    hugeName.push_back('x');
    hugeName[29] = 1;
    const Case cases[] = {
        {"empty file", {}, 0, "head"},
        {"cut in the head", cut(29), 0, "head"},
        {"cut in the second record's name", cut(secondHead + 2), 1, "record 2 of 2"},
        {"cut in the second stream length", cut(secondHead + 6), 1, "record 2 of 2"},
        {"cut in the second stream", cut(secondStream + 29), 1, "JPEG stream of 30 bytes"},
        {"length beyond the end", longLength, 1, "runs past the end"},
        {"more records counted than stored", moreCounted, 2, "record 3 of 3"},
        {"name longer than the file", hugeName, 0, "record 1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult read = readAll(c.bytes);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.records.size(), c.recordsKept);
        EXPECT_NE(read.damage.find(c.reasonHas), std::string::npos) << read.damage;
    }

    // The last pad byte is never read: a file that lacks it loses nothing.
    ReadResult noPad = readAll(cut(good.size() - 1));
    EXPECT_TRUE(noPad.ok) << noPad.damage;
    EXPECT_EQ(noPad.records.size(), 2u);
}
