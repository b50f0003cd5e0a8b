// The installed programs, as a person who installs durvo gets them: into a prefix with
// cmake --install, and as a Debian package made by CPack.
#include "support/TestFiles.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {
const std::string buildDir = DURVO_BUILD_DIR;

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

// Every option a --help text lists, as "--name" words at the start of its lines.
std::set<std::string> helpOptions(const std::string& help)
{
    std::set<std::string> options;
    std::regex line("(^|\n) +(--[a-z][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), line); it != std::sregex_iterator(); ++it)
        options.insert((*it)[2]);
    return options;
}

// Every command durvo-tool --help lists.
std::set<std::string> toolCommands(const std::string& help)
{
    std::set<std::string> commands;
    std::regex line("\n  ([a-z][a-z0-9-]*) ");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), line); it != std::sregex_iterator(); ++it)
        commands.insert((*it)[1]);
    return commands;
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefixDir = new TestDir;
        const CommandResult result =
            runCommand("cmake --install " + quoted(buildDir) + " --prefix " + quoted(prefixDir->path()) + " 2>&1");
        installed = result.exitCode == 0;
        installLog = result.out;
    }
    static void TearDownTestSuite()
    {
        delete prefixDir;
        prefixDir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed) << installLog; }

    static std::string prefix(const std::string& rest) { return prefixDir->path() + "/" + rest; }

    static TestDir* prefixDir;
    static bool installed;
    static std::string installLog;
};
TestDir* Installed::prefixDir = nullptr;
bool Installed::installed = false;
std::string Installed::installLog;
}  // namespace

TEST_F(Installed, LaysOutProgramsDemoDesktopEntryIconManualPagesAndCompletion)
{
    const char* const files[] = {
        "bin/durvo", "bin/durvo-tool", "bin/durvo-content",
        "share/durvo/escena/ozone.mp3", "share/durvo/escena/actions.bin", "share/durvo/escena/prova.h3d",
        "share/applications/durvo.desktop",
        "share/icons/hicolor/48x48/apps/durvo.png", "share/icons/hicolor/256x256/apps/durvo.png",
        "share/man/man1/durvo.1.gz", "share/man/man1/durvo-tool.1.gz", "share/man/man1/durvo-content.1.gz",
        "share/bash-completion/completions/durvo", "share/bash-completion/completions/durvo-tool",
        "share/doc/durvo/copyright", "share/doc/durvo/changelog.gz", "share/doc/durvo/README.md.gz",
    };
    for (const char* file : files) EXPECT_TRUE(exists(prefix(file))) << file;

    const CommandResult valid = runCommand("desktop-file-validate " + quoted(prefix("share/applications/durvo.desktop")) + " 2>&1");
    EXPECT_EQ(valid.exitCode, 0) << valid.out;
    const CommandResult icon = runCommand("file " + quoted(prefix("share/icons/hicolor/256x256/apps/durvo.png")));
    EXPECT_NE(icon.out.find("PNG image data, 256 x 256"), std::string::npos) << icon.out;
}

// The desktop entry's actions (a window, music pacing) are command lines the installed player
// takes: each shows the setup dialog (so message boxes still reach a person who started it
// from the menu), and GO plays the installed demo until --to.
TEST_F(Installed, TheDesktopActionsPlayTheInstalledDemo)
{
    const std::string entry = runCommand("cat " + quoted(prefix("share/applications/durvo.desktop"))).out;
    EXPECT_NE(entry.find("Actions=window;music;sharp;"), std::string::npos) << entry;
    const std::regex exec(R"(\[Desktop Action [a-z]+\]\nName=[^\n]+\nExec=durvo ([^\n]+))");
    int actions = 0;
    for (auto it = std::sregex_iterator(entry.begin(), entry.end(), exec); it != std::sregex_iterator(); ++it) {
        ++actions;
        XvfbDisplay xvfb(1024, 768);
        ASSERT_TRUE(xvfb.ok());
        TestDir elsewhere;
        std::vector<std::string> argv = {prefix("bin/durvo")};
        std::istringstream words((*it)[1].str() + " --mute --to 0.5");
        for (std::string word; words >> word;) argv.push_back(word);
        BackgroundProgram program(argv, elsewhere.path(), xvfb.display(),
                                  {"XDG_CONFIG_HOME=" + elsewhere.file("config")});
        std::string dialog;
        EXPECT_TRUE(waitUntil(30, [&] {
            std::istringstream found(xvfb.xdotool("search --onlyvisible --name 'Setup$'"));
            found >> dialog;
            return !dialog.empty();
        })) << (*it)[1];
        xvfb.xdotool("windowfocus --sync " + dialog + " key Return");
        EXPECT_EQ(program.waitForExit(60), 0) << (*it)[1] << ": " << program.standardError();
    }
    EXPECT_EQ(actions, 3);
}

TEST_F(Installed, PlaysTheDemoFromAnUnrelatedFolderWithoutBeingToldWhere)
{
    TestDir elsewhere;
    const std::string nowhere = elsewhere.file("nowhere");
    const CommandResult result = runCommand(
        "cd " + quoted(elsewhere.path()) + " && XDG_DATA_HOME=" + quoted(nowhere) + " XDG_DATA_DIRS=" + quoted(nowhere) +
        " " + quoted(prefix("bin/durvo")) + " --capture shots/ --to 0.25 2>&1");
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(exists(elsewhere.file("shots/frame_000000.png")));
    EXPECT_TRUE(exists(elsewhere.file("shots/frame_000014.png")));
    EXPECT_TRUE(exists(elsewhere.file("shots/audio.wav")));

    // Without the installed demo either, the message names every place it looked.
    const CommandResult missing = runCommand("cd " + quoted(elsewhere.path()) + " && XDG_DATA_HOME=" + quoted(nowhere) +
                                             " XDG_DATA_DIRS=" + quoted(nowhere) + " " + quoted(buildDir + "/durvo") +
                                             " --capture x/ --to 1 2>&1");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.out.find(elsewhere.path() + ", " + nowhere + "/durvo, "), std::string::npos) << missing.out;
}

TEST_F(Installed, ManualPagesListEveryOptionAndCommandOfHelp)
{
    struct Program {
        const char* name;
        bool commands;
    };
    for (const Program& program : {Program{"durvo", false}, Program{"durvo-tool", true}}) {
        const CommandResult help = runCommand(quoted(prefix(std::string("bin/") + program.name)) + " --help");
        ASSERT_EQ(help.exitCode, 0);
        const CommandResult unpacked =
            runCommand("gzip -dc " + quoted(prefix(std::string("share/man/man1/") + program.name + ".1.gz")));
        ASSERT_EQ(unpacked.exitCode, 0);
        std::string page = unpacked.out;
        page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
        page = std::regex_replace(page, std::regex(R"(\\f[BRIP])"), "");
        // help2man tells an entry from its description by two spaces: with one, the page
        // runs the entry and the ones after it into a paragraph.
        std::istringstream helpLines(help.out);
        for (std::string line; std::getline(helpLines, line);) {
            if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ') {
                EXPECT_NE(line.find("  ", 2), std::string::npos) << program.name << ": " << line;
            }
        }
        std::set<std::string> words = program.commands ? toolCommands(help.out) : helpOptions(help.out);
        EXPECT_GE(words.size(), program.commands ? 6u : 10u) << help.out;
        for (const std::string& word : words) EXPECT_NE(page.find(word), std::string::npos) << program.name << ": " << word;
    }
}

TEST_F(Installed, BashCompletesOptionsCommandsValuesAndPaths)
{
    TestDir work;
    // The installed completion in a real bash, with COMP_WORDS and COMP_CWORD as bash sets them
    // (the word being completed last, as typed: quotes and backslashes kept). compopt only
    // works while bash itself completes, so the driver records what is asked of it and does
    // what -o filenames makes bash do: a folder gets a slash, and no space after it.
    const std::string driver = work.file("complete.sh");
    const std::string text = "PATH=" + prefix("bin") + ":$PATH\n"
                             "source " + quoted(prefix("share/bash-completion/completions/durvo")) + "\n"
                             "options=\n"
                             "compopt() { [ \"$1\" = -o ] && options+=\" $2\"; }\n"
                             "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
                             "$(complete -p \"$1\" | awk '{print $3}')\n"
                             "for reply in \"${COMPREPLY[@]}\"; do\n"
                             "  [[ $options == *filenames* && -d $reply ]] && reply+=/\n"
                             "  printf '%s\\n' \"$reply\"\n"
                             "done\n";
    writeBytes(driver, std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::string folder = work.file("demos");
    for (const char* name : {"sub/escena", "my demo/escena"}) std::filesystem::create_directories(folder + "/" + name);
    for (const char* name : {"sum.txt", "my clip.mp4"}) writeBytes(folder + "/" + name, {'x'});

    struct Case {
        std::vector<std::string> words;
        std::set<std::string> replies;  // every one of them, or with "..." at least these
    };
    const Case cases[] = {
        {{"durvo", "--da"}, {"--data"}},
        {{"durvo", "--"}, {"--capture", "--resolution", "--data", "..."}},
        {{"durvo", "--data", "su"}, {"sub/"}},
        {{"durvo", "--data", "my\\ d"}, {"my demo/"}},
        {{"durvo", "--data", "'my"}, {"my demo/"}},
        {{"durvo", "--data", "\"my d"}, {"my demo/"}},
        {{"durvo", "--data", "sub/"}, {"sub/escena/"}},
        {{"durvo", "--capture", "my"}, {"my clip.mp4", "my demo/"}},
        {{"durvo", "--scene", "s"}, {"sub/", "sum.txt"}},
        {{"durvo", "--resolution", "64"}, {"640x480"}},
        {{"durvo", "--resolution", "19"}, {"1920x1080"}},
        {{"durvo", "--resolution", "1280x"}, {"1280x720", "1280x1024"}},
        {{"durvo", "--resolution", "3"}, {"320x200", "3840x2160"}},
        {{"durvo", "--pacing", "m"}, {"music"}},
        {{"durvo", "--codec", ""}, {"h264", "ffv1", "vp9"}},
        {{"durvo-tool", "h2d-"}, {"h2d-pack", "h2d-extract"}},
        {{"durvo-tool", "h3d-import", "x.obj", "--f"}, {"--fps", "--fov"}},
        {{"durvo-tool", "h3d-edit", "x.h3d", "--re"}, {"--rename", "--remove-camera", "--remove-light"}},
        {{"durvo-tool", "h2d", "my\\ c"}, {"my clip.mp4"}},
        {{"durvo-tool", "marks-build", "s"}, {"sub/", "sum.txt"}},
    };
    for (const Case& c : cases) {
        std::string command = "cd " + quoted(folder) + " && bash " + quoted(driver);
        std::string typed;
        for (const std::string& word : c.words) {
            command += " '" + std::regex_replace(word, std::regex("'"), "'\\''") + "'";
            typed += word + " ";
        }
        SCOPED_TRACE(typed);
        const CommandResult run = runCommand(command + " 2>&1");
        std::set<std::string> replies;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) replies.insert(line);
        if (c.replies.count("...")) {
            for (const std::string& reply : c.replies) {
                if (reply == "...") continue;
                EXPECT_EQ(replies.count(reply), 1u) << reply << "\n" << run.out;
            }
        } else {
            EXPECT_EQ(replies, c.replies) << run.out;
        }
    }
}

TEST(DebianPackage, HoldsTheInstallWithDocsAndDependenciesAndLintianFindsNoError)
{
    TestDir out;
    const CommandResult made = runCommand("cd " + quoted(out.path()) + " && cpack -G DEB --config " +
                                          quoted(buildDir + "/CPackConfig.cmake") + " -B " + quoted(out.path()) + " 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.out;
    const CommandResult found = runCommand("ls " + quoted(out.path()) + "/*.deb");
    ASSERT_EQ(found.exitCode, 0);
    const std::string deb = found.out.substr(0, found.out.find('\n'));

    const CommandResult contents = runCommand("dpkg-deb -c " + quoted(deb));
    ASSERT_EQ(contents.exitCode, 0);
    for (const char* path : {"./usr/bin/durvo", "./usr/bin/durvo-tool", "./usr/share/durvo/escena/ozone.mp3",
                             "./usr/share/applications/durvo.desktop", "./usr/share/man/man1/durvo.1.gz",
                             "./usr/share/doc/durvo/copyright", "./usr/share/doc/durvo/changelog.gz",
                             "./usr/share/icons/hicolor/128x128/apps/durvo.png"})
        EXPECT_NE(contents.out.find(std::string(path) + "\n"), std::string::npos) << path;
    EXPECT_EQ(contents.out.find("tests"), std::string::npos) << "no test program belongs in the package";

    const CommandResult depends = runCommand("dpkg-deb -f " + quoted(deb) + " Depends Recommends");
    EXPECT_NE(depends.out.find("libsdl2-2.0-0"), std::string::npos) << depends.out;
    EXPECT_NE(depends.out.find("libmpg123-0"), std::string::npos) << depends.out;
    EXPECT_NE(depends.out.find("Recommends: ffmpeg"), std::string::npos) << depends.out;

    // The description as apt shows it: the summary's quotes kept, one paragraph of lines
    // that fit 80 columns.
    const CommandResult description = runCommand("dpkg-deb -f " + quoted(deb) + " Description");
    EXPECT_EQ(description.out.substr(0, description.out.find('\n')), "DURVO_GL demo engine and player, with its demo \"ozone\"");
    std::istringstream lines(description.out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.size() <= 80 && line.size() > 1 && line[0] == ' ' && line[1] != ' ') << "'" << line << "'";
    }

    // The changelog's last entry is this version.
    const CommandResult version = runCommand("dpkg-deb -f " + quoted(deb) + " Version");
    TestDir unpacked;
    ASSERT_EQ(runCommand("dpkg-deb -x " + quoted(deb) + " " + quoted(unpacked.path())).exitCode, 0);
    const CommandResult changelog = runCommand("gzip -dc " + quoted(unpacked.file("usr/share/doc/durvo/changelog.gz")));
    EXPECT_EQ(changelog.out.rfind("durvo (" + version.out.substr(0, version.out.find('\n')) + ") ", 0), 0u)
        << changelog.out;

    // Debian's own checker finds no error (its warnings and notes are allowed).
    const CommandResult lintian = runCommand("lintian --tag-display-limit 0 " + quoted(deb) + " 2>&1");
    EXPECT_EQ(lintian.out.find("\nE: "), std::string::npos) << lintian.out;
    EXPECT_NE(lintian.out.rfind("E: ", 0), 0u) << lintian.out;
    EXPECT_NE(lintian.exitCode, 127) << "lintian is missing: scripts/install-deps.sh installs it";
}
