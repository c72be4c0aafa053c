#pragma once

#include <juce_core/juce_core.h>

namespace velmora::test
{
/** What one run of a program gave: its exit status and everything it printed on stdout and stderr. */
struct ProgramRun
{
    int status;
    juce::String output;
};

/** Runs a program (found on PATH unless a path is given) with its arguments and waits for it. */
inline ProgramRun runProgram (const juce::StringArray& arguments)
{
    constexpr int timeoutMs = 120000;
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " + arguments[0] };
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return { (int)process.getExitCode(), output };
}
} // namespace velmora::test
