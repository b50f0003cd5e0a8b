#include "layers2d/LayerFileWriter.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

namespace {
std::string tool(const std::string& arguments)
{
    return std::string(DURVO_TOOL_BINARY) + " " + arguments;
}

void writePng(const std::string& path, int width, int height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 0xFF);
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
}
}

TEST(H2dTool, PacksListsAndExtracts)
{
    TestDir dir;
    std::vector<std::uint8_t> jpeg = encodeJpeg(makeTestImage(32, 16));
    writeBytes(dir.file("strip.jpg"), jpeg);
    writePng(dir.file("glow.png"), 8, 4);

    CommandResult pack = runCommand(tool("h2d-pack " + dir.file("set.h2d") + " 7=" + dir.file("strip.jpg") + " 0=" +
                                         dir.file("glow.png")));
    ASSERT_EQ(pack.exitCode, 0) << pack.out;

    // The JPEG is packed as it is: the same bytes the writer makes.
    std::vector<std::uint8_t> packed = readBytes(dir.file("set.h2d"));
    LayerFileWriter expected;
    expected.addRecord(7, "strip", jpeg);
    std::vector<std::uint8_t> head = expected.bytes();
    head[29] = 2;
    ASSERT_GT(packed.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), packed.begin()));

    CommandResult list = runCommand(tool("h2d " + dir.file("set.h2d")));
    ASSERT_EQ(list.exitCode, 0);
    std::size_t pngLength = packed.size() - head.size() - (1 + 4 + 1 + 4 + 1);
    std::string json = "{\"recordCount\": 2, \"records\": [{\"slot\": 7, \"name\": \"strip\", \"jpegOffset\": 41, "
                       "\"jpegLength\": " + std::to_string(jpeg.size()) + ", \"width\": 32, \"height\": 16}, "
                       "{\"slot\": 0, \"name\": \"glow\", \"jpegOffset\": " + std::to_string(head.size() + 10) +
                       ", \"jpegLength\": " + std::to_string(pngLength) + ", \"width\": 8, \"height\": 4}]}\n";
    EXPECT_EQ(list.out, json);

    CommandResult extract = runCommand(tool("h2d-extract " + dir.file("set.h2d") + " " + dir.file("out")));
    ASSERT_EQ(extract.exitCode, 0);
    EXPECT_EQ(readBytes(dir.file("out/01-slot7-strip.jpg")), jpeg);
    std::vector<std::uint8_t> glow = readBytes(dir.file("out/02-slot0-glow.jpg"));
    ASSERT_EQ(glow.size(), pngLength);
    EXPECT_EQ(glow[0], 0xFF);
    EXPECT_EQ(glow[1], 0xD8);
}

TEST(H2dTool, DamageAndBadArgumentsExitTwo)
{
    TestDir dir;
    LayerFileWriter writer;
    writer.addRecord(1, "a", encodeJpeg(makeTestImage(8, 8)));
    std::vector<std::uint8_t> bytes = writer.bytes();
    bytes.resize(bytes.size() - 20);
    writeBytes(dir.file("cut.h2d"), bytes);
    writeBytes(dir.file("text.txt"), {'h', 'i'});

    const std::string commands[] = {
        "h2d " + dir.file("cut.h2d"),
        "h2d-extract " + dir.file("cut.h2d") + " " + dir.file("out"),
        "h2d " + dir.file("absent.h2d"),
        "h2d",
        "h2d-pack " + dir.file("x.h2d") + " 10=" + dir.file("text.txt"),
        "h2d-pack " + dir.file("x.h2d") + " 1=" + dir.file("text.txt"),
        "h2d-pack " + dir.file("x.h2d") + " 1=" + dir.file("absent.png"),
    };
    for (const std::string& command : commands) {
        CommandResult result = runCommand(tool(command) + " 2>&1");
        EXPECT_EQ(result.exitCode, 2) << command;
        EXPECT_FALSE(result.out.empty()) << command << ": no reason given";
    }
    CommandResult damaged = runCommand(tool("h2d " + dir.file("cut.h2d")) + " 2>&1");
    EXPECT_NE(damaged.out.find("record 1 of 1 is cut short"), std::string::npos) << damaged.out;
}
