#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace velmora::test
{
/** What one run of the command-line tool gave: its exit status and everything it printed. */
struct CliResult
{
    int status;
    juce::String out, err;
};

/** Runs the built velmora-cli as a user would, in a fresh temporary folder that the test may fill with files. */
class CliFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-cli-test", "");
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    /** Runs the tool with the arguments (already quoted where needed) and returns what it did. */
    CliResult run (const juce::String& arguments) const
    {
        const auto out = dir.getChildFile ("stdout.txt"), err = dir.getChildFile ("stderr.txt");
        const auto command = juce::String (VELMORA_CLI_PATH).quoted() + " " + arguments + " > " + out.getFullPathName().quoted()
            + " 2> " + err.getFullPathName().quoted();
        const auto raw = std::system (command.toRawUTF8());
        return { WIFEXITED (raw) ? WEXITSTATUS (raw) : -1, out.loadFileAsString(), err.loadFileAsString() };
    }

    /** Checks that the arguments are refused as bad input: status 2, nothing on stdout, one line on stderr
        naming the tool and containing the word. */
    void expectBadInput (const juce::String& arguments, const juce::String& word) const
    {
        SCOPED_TRACE (arguments);
        const auto r = run (arguments);
        EXPECT_EQ (r.status, 2);
        EXPECT_TRUE (r.out.isEmpty()) << r.out;
        EXPECT_TRUE (r.err.startsWith ("velmora-cli: ")) << r.err;
        EXPECT_TRUE (r.err.contains (word)) << r.err;
        EXPECT_EQ (r.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << r.err;
    }

    juce::File dir;
};
} // namespace velmora::test
