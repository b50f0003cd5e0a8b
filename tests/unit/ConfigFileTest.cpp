#include "platform/ConfigFile.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}
}

// Saved into folders that do not exist yet, read back the same, with nothing left beside it;
// a second save replaces the file whole.
TEST(ConfigFile, SavesIntoNewFoldersAndReadsBackWithNoTemporaryLeft)
{
    TestDir dir;
    const std::string path = dir.file("a/b/durvo/setup.txt");
    ConfigFile file;
    ASSERT_TRUE(file.set("resolution", "640x480"));
    ASSERT_TRUE(file.set("window", "1"));
    std::string problem;
    ASSERT_TRUE(file.save(path, problem)) << problem;
    ASSERT_TRUE(file.set("window", "0"));
    ASSERT_TRUE(file.save(path, problem)) << problem;

    ConfigFile back;
    ASSERT_TRUE(back.load(path, problem)) << problem;
    ASSERT_NE(back.get("resolution"), nullptr);
    EXPECT_EQ(*back.get("resolution"), "640x480");
    EXPECT_EQ(*back.get("window"), "0");
    EXPECT_EQ(back.settings().size(), 2u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("a/b/durvo"))) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "setup.txt");
    }
    EXPECT_EQ(files, 1);
}

// What a file may hold and what makes it unusable, each with its reason and no settings kept.
TEST(ConfigFile, DamagedOrUnreadableFilesAreRefusedWithAReason)
{
    TestDir dir;
    struct Case {
        const char* text;
        bool good;
        const char* reason;
    };
    const Case cases[] = {
        {"# comment\n\n  loop = 1  \nwindow=0", true, ""},
        {"", true, ""},
        {"resolution=800x600\ngarbage\n", false, "line 2 is not a setting"},
        {"=1\n", false, "line 1 is not a setting"},
        {"loop=1\x01\n", false, "line 1 is not a setting"},
        {"na me=1\n", false, "line 1 is not a setting"},
        {"\xff\xfe\x01", false, "line 1 is not a setting"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("setup.txt");
        writeText(path, c.text);
        ConfigFile file;
        std::string problem;
        EXPECT_EQ(file.load(path, problem), c.good) << c.text;
        EXPECT_TRUE(file.exists());
        if (c.good) {
            EXPECT_EQ(file.settings().size(), std::string(c.text).empty() ? 0u : 2u) << c.text;
        } else {
            EXPECT_EQ(problem, c.reason) << c.text;
            EXPECT_TRUE(file.settings().empty()) << c.text;
        }
    }
    ConfigFile good;
    std::string problem;
    writeText(dir.file("setup.txt"), "loop = 1  \n");
    ASSERT_TRUE(good.load(dir.file("setup.txt"), problem));
    EXPECT_EQ(*good.get("loop"), "1");

    writeText(dir.file("big.txt"), std::string(ConfigFile::maxBytes + 1, '#'));
    ConfigFile big;
    EXPECT_FALSE(big.load(dir.file("big.txt"), problem));
    EXPECT_EQ(problem, "larger than a settings file can be");

    mkdir(dir.file("folder.txt").c_str(), 0700);
    ConfigFile folder;
    EXPECT_FALSE(folder.load(dir.file("folder.txt"), problem));
    EXPECT_EQ(problem, "not a regular file");

    ConfigFile missing;
    EXPECT_FALSE(missing.load(dir.file("none.txt"), problem));
    EXPECT_FALSE(missing.exists());

    // A value that could not be read back is never written.
    ConfigFile refusing;
    EXPECT_FALSE(refusing.set("loop", "1\n2"));
    EXPECT_FALSE(refusing.set("a=b", "1"));
}

TEST(ConfigFile, FolderFollowsXdgConfigHomeElseHome)
{
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string keepConfig = savedConfig ? savedConfig : "";
    const std::string keepHome = savedHome ? savedHome : "";
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ConfigFile::folder(), "/x/config/durvo");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(ConfigFile::folder(), "/home/someone/.config/durvo");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigFile::folder(), "/home/someone/.config/durvo");
    unsetenv("HOME");
    EXPECT_EQ(ConfigFile::folder(), "");
    if (savedConfig) setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
    if (savedHome) setenv("HOME", keepHome.c_str(), 1);
}
