#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velmora::test
{
/** What one run of a program gave: its exit status, and everything it printed on stdout and stderr. A program that
    did not exit by itself (a signal ended it, or it was still running at the deadline and was killed) has status
    -1, and its output ends with a line saying so. */
struct ProgramRun
{
    int status;
    juce::String output;
};

/** Runs a program (found on PATH unless a path is given) with its arguments and waits for it, at most timeoutMs:
    then it is killed with everything it started. A program that cannot be started has status 127. */
inline ProgramRun runProgram (const juce::StringArray& arguments, int timeoutMs = 120000)
{
    // Everything the child needs is built before the fork: after it, only async-signal-safe calls are allowed.
    std::vector<std::string> argumentStore;
    for (const auto& argument : arguments)
        argumentStore.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : argumentStore)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    const auto cannotStart = "could not start " + argumentStore.front() + "\n";

    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return { -1, "could not make a pipe for " + arguments[0] };
    const auto pid = ::fork();
    if (pid == 0)
    {
        ::setpgid (0, 0);
        ::dup2 (fds[1], STDOUT_FILENO);
        ::dup2 (fds[1], STDERR_FILENO);
        ::execvp (argv[0], argv.data());
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, cannotStart.data(), cannotStart.size());
        ::_exit (127);
    }
    ::close (fds[1]);
    if (pid < 0)
    {
        ::close (fds[0]);
        return { -1, juce::String (cannotStart).trimEnd() };
    }
    // Its own process group, so that a program killed at the deadline takes what it started with it. Set on both
    // sides of the fork, so that it holds whichever runs first.
    ::setpgid (pid, pid);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    const auto msLeft = [deadline]
    { return (int)std::max (0.0, std::ceil (deadline - juce::Time::getMillisecondCounterHiRes())); };

    // Reads until the output closes or the deadline passes, without ever blocking beyond it.
    std::string output;
    auto closed = false;
    while (! closed)
    {
        pollfd readable { fds[0], POLLIN, 0 };
        const auto left = msLeft();
        const auto ready = left > 0 ? ::poll (&readable, 1, left) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const auto count = ::read (fds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        output.append (buffer, (size_t)count);
        closed = count == 0;
    }
    ::close (fds[0]);

    // A program may close its output and go on running: it still has until the deadline to exit. One that has not
    // exited by then, or that left something running with its output open, is killed with all it started.
    int status = 0;
    auto waited = ::waitpid (pid, &status, WNOHANG);
    while (closed && waited == 0 && msLeft() > 0)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        waited = ::waitpid (pid, &status, WNOHANG);
    }
    if (! closed || waited == 0)
    {
        ::kill (-pid, SIGKILL);
        while (waited == 0 && ::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        return { -1, juce::String::fromUTF8 (output.data(), (int)output.size()) + "\n[still running after " + juce::String (timeoutMs) + " ms: killed]" };
    }

    auto text = juce::String::fromUTF8 (output.data(), (int)output.size());
    if (waited < 0)
        return { -1, text + "\n[could not wait for " + arguments[0] + "]" };
    if (WIFSIGNALED (status))
        return { -1, text + "\n[ended by signal " + juce::String (WTERMSIG (status)) + " (" + juce::String (::strsignal (WTERMSIG (status))) + ")]" };
    return { WEXITSTATUS (status), text };
}
} // namespace velmora::test
