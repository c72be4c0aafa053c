// The tests' way of running a program: a status of 0 must mean that the program exited by itself with 0, so that
// the tests that check only the status prove something.
#include "support/RunProgram.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
    struct RunCase
    {
        const char* what;
        juce::StringArray arguments;
        int status;
        const char* printed;
    };
} // namespace

TEST (RunProgram, ReportsTheExitStatusAndFailsACrashAHangOrAProgramThatCannotStart)
{
    constexpr int shortTimeoutMs = 300;
    const RunCase cases[] = {
        { "an exit status, with both outputs", { "sh", "-c", "echo out; echo err >&2; exit 3" }, 3, "out\nerr\n" },
        { "a crash", { "sh", "-c", "kill -SEGV $$" }, -1, "[ended by signal 11" },
        { "a program still printing", { "sh", "-c", "while :; do echo tick; sleep 0.01; done" }, -1, "[still running after 300 ms" },
        { "a program that closed its output", { "sh", "-c", "exec >&- 2>&-; sleep 30" }, -1, "[still running after 300 ms" },
        { "a program gone, something it started still holding the output", { "sh", "-c", "sleep 30 & exit 0" }, -1, "[still running" },
        { "no such program", { "velmora-no-such-program" }, 127, "could not start velmora-no-such-program" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = test::runProgram (c.arguments, shortTimeoutMs);
        EXPECT_EQ (run.status, c.status) << run.output;
        EXPECT_TRUE (run.output.contains (c.printed)) << run.output;
    }
}
} // namespace velmora
