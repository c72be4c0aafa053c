#pragma once

#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace velmora::test
{
/** What one run of the command-line tool gave: its exit status and everything it printed. */
struct CliResult
{
    int status;
    juce::String out, err;
};

/** Runs the built velmora-cli as a user would, in a fresh temporary folder that the test may fill with files and
    that is the tool's working folder. */
class CliFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temporaryFolder = std::make_unique<TemporaryFolder> ("velmora-cli-test");
        dir = temporaryFolder->get();
        ASSERT_TRUE (dir.isDirectory());
    }

    void TearDown() override { temporaryFolder.reset(); }

    /** Runs the tool with the arguments (already quoted where needed) and returns what it did. */
    CliResult run (const juce::String& arguments) const { return runWith ({}, arguments, {}); }

    /** Runs the tool after a shell command (such as "ulimit -f 8"), with its stdout sent to stdoutPath instead of
        captured when one is given. */
    CliResult runWith (const juce::String& shellBefore, const juce::String& arguments, const juce::String& stdoutPath) const
    {
        return runRedirected (shellBefore, arguments, stdoutPath.isEmpty() ? juce::String() : "> " + stdoutPath.quoted());
    }

    /** Runs the tool with shell redirections of its own (such as ">&-" or "< in.wav"), which replace the capture of
        stdout when they redirect it; with a producer (a shell command such as "cat in.wav"), its output is piped into
        the tool's standard input. */
    CliResult runRedirected (const juce::String& shellBefore, const juce::String& arguments, const juce::String& redirections,
        const juce::String& producer = {}) const
    {
        const auto out = dir.getChildFile ("stdout.txt"), err = dir.getChildFile ("stderr.txt");
        out.deleteFile();
        const auto command = "cd " + dir.getFullPathName().quoted() + " && " + (shellBefore.isEmpty() ? juce::String() : shellBefore + " && ")
            + (producer.isEmpty() ? juce::String ("exec ") : producer + " | ") + juce::String (VELMORA_CLI_PATH).quoted() + " " + arguments
            + " > " + out.getFullPathName().quoted() + " 2> " + err.getFullPathName().quoted() + " " + redirections;
        const auto raw = std::system (command.toRawUTF8());
        return { WIFEXITED (raw) ? WEXITSTATUS (raw) : -1, out.loadFileAsString(), err.loadFileAsString() };
    }

    /** Checks that the arguments are refused as bad input: status 2, nothing on stdout, one line on stderr
        naming the tool and containing the word. */
    void expectBadInput (const juce::String& arguments, const juce::String& word) const
    {
        expectFailure (run (arguments), 2, arguments, word);
    }

    /** Checks a failed run: the status, nothing on stdout, one line on stderr naming the tool and containing the
        word. */
    static void expectFailure (const CliResult& r, int status, const juce::String& arguments, const juce::String& word)
    {
        SCOPED_TRACE (arguments);
        EXPECT_EQ (r.status, status);
        EXPECT_TRUE (r.out.isEmpty()) << r.out;
        EXPECT_TRUE (r.err.startsWith ("velmora-cli: ")) << r.err;
        EXPECT_TRUE (r.err.contains (word)) << r.err;
        EXPECT_EQ (r.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << r.err;
    }

    juce::File dir;

private:
    std::unique_ptr<TemporaryFolder> temporaryFolder;
};
} // namespace velmora::test
