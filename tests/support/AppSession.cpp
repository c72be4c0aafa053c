#include "support/AppSession.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velmora::test
{
namespace
{
    constexpr double serverStartSeconds = 60.0; // generous: a loaded two-core machine starts servers slowly
    constexpr double toneHz = 997.0;
    constexpr double jackRate = 48000.0;

    std::string uniqueName (const char* prefix)
    {
        static std::atomic<int> counter { 0 };
        return std::string (prefix) + "-" + std::to_string (::getpid()) + "-" + std::to_string (++counter) + "-"
            + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).toStdString();
    }

    jack_client_t* openJackClient (const std::string& clientName, const std::string& serverName)
    {
        // libjack prints a paragraph for every attempt while the server is still starting.
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});
        jack_status_t status {};
        return jack_client_open (clientName.c_str(), (jack_options_t)(JackNoStartServer | JackServerName | JackUseExactName), &status,
            serverName.c_str());
    }
} // namespace

Child::Child (const std::string& program, const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
    const juce::File& logFile, int extraFd, const UserIds* user)
{
    // Everything the child needs is built before the fork: after it, only async-signal-safe calls are allowed.
    std::vector<std::string> argumentStore { program };
    argumentStore.insert (argumentStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argumentStore)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    std::vector<std::string> environmentStore;
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (environment.count (entry.substr (0, entry.find ('='))) == 0)
            environmentStore.push_back (entry);
    }
    for (const auto& [key, value] : environment)
        if (! value.empty())
            environmentStore.push_back (key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : environmentStore)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    const auto log = ::open (logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    processId = ::fork();
    if (processId == 0)
    {
        if (log >= 0)
        {
            ::dup2 (log, STDOUT_FILENO);
            ::dup2 (log, STDERR_FILENO);
        }
        if (extraFd >= 0)
            ::dup2 (extraFd, 3);
        if (user != nullptr && (::setgroups (0, nullptr) != 0 || ::setgid (user->gid) != 0 || ::setuid (user->uid) != 0))
            ::_exit (126);
        ::execve (program.c_str(), argv.data(), envp.data());
        ::_exit (127);
    }
    if (log >= 0)
        ::close (log);
}

Child::~Child()
{
    if (processId <= 0 || ended)
        return;
    terminate();
    if (waitForExit (10.0) == -1 && ! ended)
    {
        ::kill (processId, SIGKILL);
        ::waitpid (processId, nullptr, 0);
    }
}

bool Child::isRunning()
{
    if (processId <= 0 || ended)
        return false;
    if (::waitpid (processId, &status, WNOHANG) == processId)
        ended = true;
    return ! ended;
}

int Child::waitForExit (double timeoutSeconds)
{
    waitUntil (timeoutSeconds, [this]
        { return ! isRunning(); });
    if (! ended || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}

void Child::terminate()
{
    if (isRunning())
        ::kill (processId, SIGTERM);
}

UserIds unprivilegedUser()
{
    if (::geteuid() != 0)
        return { ::geteuid(), ::getegid() };
    const auto* nobody = ::getpwnam ("nobody");
    return nobody != nullptr ? UserIds { nobody->pw_uid, nobody->pw_gid } : UserIds { 65534, 65534 };
}

void giveTo (const juce::File& folder, const UserIds& user)
{
    if (::geteuid() != 0)
        return;
    EXPECT_EQ (::chown (folder.getFullPathName().toRawUTF8(), user.uid, user.gid), 0);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        EXPECT_EQ (::lchown (entry.getFile().getFullPathName().toRawUTF8(), user.uid, user.gid), 0);
}

bool waitUntil (double timeoutSeconds, const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

VirtualDisplay::VirtualDisplay (const juce::File& logFile)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return;
    // Xvfb picks a free display number itself and writes it to the descriptor: no race with other runs.
    server = std::make_unique<Child> ("/usr/bin/Xvfb", std::vector<std::string> { "-displayfd", "3", "-screen", "0", "1600x900x24", "-nolisten", "tcp" },
        std::map<std::string, std::string> {}, logFile, fds[1]);
    ::close (fds[1]);
    std::string number;
    char c = 0;
    while (::read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close (fds[0]);
    if (! number.empty())
        displayName = ":" + number;
}

JackServer::JackServer (const juce::File& logFile)
    : serverName (uniqueName ("velmora-test"))
    , log (logFile)
{
    if (! start())
        serverName.clear();
}

bool JackServer::start()
{
    // The machine's JACK servers share one registry with room for eight, counting other test runs' servers and
    // any that were killed before they could leave it: a server refused for want of room is started again, a
    // little later each time, until the deadline.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + serverStartSeconds * 1000.0;
    auto pauseMs = 100;
    for (;;)
    {
        const auto logStart = log.getSize();
        server = std::make_unique<Child> ("/usr/bin/jackd", std::vector<std::string> { "-n", serverName, "-r", "-d", "dummy", "-r", "48000", "-p", "512" },
            std::map<std::string, std::string> {}, log);
        const auto up = waitUntil ((deadline - juce::Time::getMillisecondCounterHiRes()) / 1000.0, [&]
            {
            if (! server->isRunning())
                return true;
            auto* probe = openJackClient (uniqueName ("probe"), serverName);
            if (probe != nullptr)
                jack_client_close (probe);
            return probe != nullptr; });
        if (up && server->isRunning())
            return true;
        juce::FileInputStream said (log);
        const auto refusedForRoom = said.openedOk() && said.setPosition (logStart)
            && said.readEntireStreamAsString().containsIgnoreCase ("too many servers already active");
        // Random, so that runs refused together do not all come back together.
        const auto pause = pauseMs + juce::Random::getSystemRandom().nextInt (pauseMs);
        if (! refusedForRoom || juce::Time::getMillisecondCounterHiRes() + pause > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (pause));
        pauseMs = std::min (2 * pauseMs, 2000);
    }
}

void JackServer::stop()
{
    server = nullptr;
}

ToneClient::ToneClient (const std::string& serverName, const std::string& clientName, float gain)
    : name (clientName)
    , amplitude (gain)
{
    client = openJackClient (clientName, serverName);
    if (client == nullptr)
        return;
    for (int i = 0; i < 2; ++i)
    {
        const auto n = std::to_string (i + 1);
        outs[i] = jack_port_register (client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ins[i] = jack_port_register (client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback (client, process, this);
    jack_activate (client);
}

ToneClient::~ToneClient()
{
    if (client != nullptr)
        jack_client_close (client);
}

int ToneClient::process (unsigned int numFrames, void* arg)
{
    auto& self = *static_cast<ToneClient*> (arg);
    const auto step = 2.0 * juce::MathConstants<double>::pi * toneHz / jackRate;
    auto* left = static_cast<float*> (jack_port_get_buffer (self.outs[0], numFrames));
    auto* right = static_cast<float*> (jack_port_get_buffer (self.outs[1], numFrames));
    for (unsigned int i = 0; i < numFrames; ++i)
    {
        left[i] = right[i] = self.amplitude * (float)std::sin (self.phase);
        self.phase = std::fmod (self.phase + step, 2.0 * juce::MathConstants<double>::pi);
    }
    const auto reset = self.resetRequested.load();
    auto peak = reset ? 0.0f : self.peak.load();
    for (auto* port : self.ins)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (port, numFrames));
        for (unsigned int i = 0; i < numFrames; ++i)
            peak = std::max (peak, std::abs (in[i]));
    }
    self.peak.store (peak);
    self.frames.store ((reset ? 0 : self.frames.load()) + numFrames);
    if (reset)
        self.resetRequested.store (false);
    return 0;
}

bool ToneClient::connectBothWays (const std::string& other)
{
    auto ok = client != nullptr;
    for (const auto* n : { "1", "2" })
    {
        ok = ok && jack_connect (client, (name + ":out_" + n).c_str(), (other + ":in_" + n).c_str()) == 0;
        ok = ok && jack_connect (client, (other + ":out_" + n).c_str(), (name + ":in_" + n).c_str()) == 0;
    }
    return ok;
}

bool ToneClient::disconnect (const std::string& source, const std::string& destination)
{
    return client != nullptr && jack_disconnect (client, source.c_str(), destination.c_str()) == 0;
}

bool ToneClient::isConnected (const std::string& ownPort, const std::string& other) const
{
    auto* port = client != nullptr ? jack_port_by_name (client, (name + ":" + ownPort).c_str()) : nullptr;
    return port != nullptr && jack_port_connected_to (port, other.c_str()) != 0;
}

bool ToneClient::portExists (const std::string& fullName) const
{
    return client != nullptr && jack_port_by_name (client, fullName.c_str()) != nullptr;
}

void ToneClient::resetCapture()
{
    // Done by the process thread, which owns both counts.
    resetRequested.store (true);
    waitUntil (10.0, [this]
        { return ! resetRequested.load(); });
}

AppProcess::AppProcess (const juce::File& sessionFolder, const std::string& display, const std::string& jackServer, const std::vector<std::string>& arguments,
    const UserIds* user)
    : folder (sessionFolder)
    , readingsFile (sessionFolder.getChildFile ("readings.json"))
    , logFile (sessionFolder.getChildFile ("app.log"))
{
    readingsFile.deleteFile();
    child = std::make_unique<Child> (VELMORA_STANDALONE_PATH, arguments,
        std::map<std::string, std::string> {
            { "DISPLAY", display },
            { "XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toStdString() },
            { "XDG_CACHE_HOME", folder.getChildFile ("cache").getFullPathName().toStdString() },
            { "VELMORA_READINGS_FILE", readingsFile.getFullPathName().toStdString() },
            // A server of another name than any that runs: the app must not meter the user's own.
            { "JACK_DEFAULT_SERVER", jackServer.empty() ? uniqueName ("velmora-test-none") : jackServer },
            { "JACK_NO_START_SERVER", "1" },
        },
        logFile, -1, user);
}

juce::var AppProcess::readings() const
{
    return juce::JSON::parse (readingsFile.loadFileAsString());
}

bool AppProcess::waitForReadings (double timeoutSeconds, const std::function<bool (const juce::var&)>& condition) const
{
    return waitUntil (timeoutSeconds, [&]
        {
        const auto r = readings();
        return r.isObject() && condition (r); });
}

unsigned long AppProcess::windowId() const
{
    return (unsigned long)readings()["windowId"].toString().getLargeIntValue();
}
} // namespace velmora::test
