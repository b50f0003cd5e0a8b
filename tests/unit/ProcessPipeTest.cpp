#include "platform/BackgroundWork.h"
#include "platform/ProcessPipe.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sstream>
#include <thread>

namespace {
// The scheduling class a process reports for itself: field 41 of /proc/PID/stat.
int policyOfStatLine(const std::string& line)
{
    const std::size_t end = line.rfind(')');  // the name may hold spaces; the fields follow it
    if (end == std::string::npos) return -1;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    for (int n = 3; n <= 41 && fields >> field; ++n) {
        if (n == 41) return std::stoi(field);
    }
    return -1;
}
}

TEST(ProcessPipe, AnEncoderStartedAsBackgroundWorkRunsAsBatchAndTheStarterStaysAsItWas)
{
    const std::string cat = ProcessPipe::findProgram("cat");
    ASSERT_FALSE(cat.empty());
    struct Case {
        bool background;
        int policy;
    } cases[] = {{false, SCHED_OTHER}, {true, SCHED_BATCH}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        ProcessPipe program;
        program.setBackgroundWork(c.background);
        ASSERT_TRUE(program.start(cat, {"/proc/self/stat"})) << program.error();
        EXPECT_EQ(program.finish(), 0);
        EXPECT_EQ(policyOfStatLine(program.lastOutputLine()), c.policy) << program.lastOutputLine();
        // The thread that started it draws on: it keeps its own class.
        EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    }
}

TEST(BackgroundWork, MarksOnlyTheCallingThread)
{
    int inside = -1;
    bool marked = false;
    std::thread worker([&] {
        marked = runAsBackgroundWork();
        inside = sched_getscheduler(0);
    });
    worker.join();
    EXPECT_TRUE(marked);
    EXPECT_EQ(inside, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}
