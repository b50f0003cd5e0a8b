#include "layers2d/LayerFileWriter.h"
#include "support/DemoFixture.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>

// The player on a demo folder an attacker or a slip has spoiled: a layer file of pictures
// whose headers lie about their size, a FIFO under a data name, and files missing. It must
// load at once, name each file on standard error, and play.
TEST(DataFilesE2e, SpoiledDemoFolderLoadsAtOnceNamingEachFile)
{
    TestDir root;
    DemoFixtureOptions options;
    options.layerFiles = false;
    options.glowPicture = false;
    writeDemoFixture(root.path(), options);
    LayerFileWriter bomb;
    for (int slot = 0; slot < 10; ++slot) bomb.addRecord(slot, "bomb", pixelBombJpeg());
    ASSERT_TRUE(bomb.writeFile(root.file("escena/logos.h2d")));
    ASSERT_EQ(mkfifo(root.file("escena/logox.h2d").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(root.file("escena/ozone.mp3").c_str(), 0600), 0);

    // Before, the FIFO blocked the player for ever and the bomb took gigabytes: the time
    // limit only keeps a regression from hanging the suite.
    CommandResult run = runCommand("cd '" + root.path() + "' && timeout 60 '" DURVO_BINARY
                                   "' --data '" + root.path() + "' --capture '" + root.file("frames/") +
                                   "' --to 0.05 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    for (const char* line : {
             "durvo: escena/load.h2d: no such file\n",
             "durvo: escena/actions.bin: no such file\n",
             "durvo: escena/gauss.h2d: no such file\n",
             "durvo: escena/logos.h2d: record 1 of 10 (slot 0) declares a picture of 8192 x 8192 pixels",
             "durvo: escena/logox.h2d: not a regular file\n",
             "durvo: escena/ozone.mp3: not a regular file; the demo runs without music\n",
         }) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in:\n" << run.out;
    }
    // The boxes stand as they were, one per layer file and one for the marks.
    EXPECT_NE(run.out.find("H2D Loading ERROR: H2D Scene File Not Founde."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FATAL Rozozediva ERROR: ScriptMarks File Not Founde."), std::string::npos) << run.out;
}

// --data names the one folder to use: one without escena/ is said so, exit code 2, even
// when the working folder holds a demo (it used to end silently there).
TEST(DataFilesE2e, ADataFolderWithoutTheDemoIsNamedWhereverThePlayerStarts)
{
    TestDir root;
    ASSERT_EQ(mkdir(root.file("escena").c_str(), 0755), 0);
    CommandResult run = runCommand("cd '" + root.path() + "' && DURVO_UNATTENDED=1 '" DURVO_BINARY
                                   "' --no-dialog --window --data missing 2>&1");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "durvo: no demo data: there is no folder \"escena\" in missing. Start durvo in the folder "
                       "that holds escena/, or point it there with --data DIR.\n");
}
