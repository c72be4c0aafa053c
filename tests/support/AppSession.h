#pragma once

// The standalone app as the tests drive it from outside: its own X server, its own JACK server, a JACK client that
// plays into the app and listens to it, and the app itself, all started and stopped by their process ids, with
// names of their own so that other test runs can go on at the same time.
#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>

struct _jack_client;
struct _jack_port;

namespace velmora::test
{
/** A user and group to run a child as. */
struct UserIds
{
    unsigned int uid, gid;
};

/** A child process, stopped (SIGTERM, then SIGKILL) when it is still running at destruction. */
class Child
{
public:
    /** Starts the program with the arguments, the environment of this process plus the given variables (an empty
        value removes one), and stdout and stderr appended to logFile; as another user when one is given (this
        process must then be root). */
    Child (const std::string& program, const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
        const juce::File& logFile, int extraFd = -1, const UserIds* user = nullptr);
    ~Child();
    Child (const Child&) = delete;
    Child& operator= (const Child&) = delete;

    int pid() const noexcept { return processId; }
    bool isRunning();
    /** Waits for the process to end; its exit status, -1 when a signal ended it or it is still running after the
        timeout. */
    int waitForExit (double timeoutSeconds);
    /** Sends SIGTERM. */
    void terminate();

private:
    int processId = -1;
    int status = -1;
    bool ended = false;
};

/** A user that may not write a file it is denied: this process's own when it is not root, else "nobody". */
UserIds unprivilegedUser();

/** Gives a folder and everything in it to the user. */
void giveTo (const juce::File& folder, const UserIds& user);

/** Waits for the condition, checking it every 50 ms; false when it still fails after the timeout. */
bool waitUntil (double timeoutSeconds, const std::function<bool()>& condition);

/** An X server of its own (Xvfb on the display number it chooses). */
class VirtualDisplay
{
public:
    explicit VirtualDisplay (const juce::File& logFile);
    /** ":N", or empty when the server did not start. */
    const std::string& name() const noexcept { return displayName; }

private:
    std::string displayName;
    std::unique_ptr<Child> server;
};

/** A JACK server of its own on the dummy backend at 48 kHz. */
class JackServer
{
public:
    explicit JackServer (const juce::File& logFile);
    /** The server's name (for JACK_DEFAULT_SERVER), or empty when it did not start. */
    const std::string& name() const noexcept { return serverName; }

    /** Stops the server; every client of it in this process must be closed first. */
    void stop();
    /** Starts it again under the same name; false when it does not come up within a minute (a start refused for
        want of room among the machine's servers is tried again meanwhile). */
    bool start();

private:
    std::string serverName;
    juce::File log;
    std::unique_ptr<Child> server;
};

/** A JACK client with two outputs that play a 997 Hz sine and two inputs whose largest sample is kept. */
class ToneClient
{
public:
    ToneClient (const std::string& serverName, const std::string& clientName, float amplitude);
    ~ToneClient();

    bool isOpen() const noexcept { return client != nullptr; }
    /** Connects "client:out_N" to "to:in_N" and "to:out_N" to "client:in_N" for N = 1, 2. */
    bool connectBothWays (const std::string& other);
    /** Breaks a connection between two ports (full names), as a patchbay does. */
    bool disconnect (const std::string& source, const std::string& destination);
    /** Whether one of this client's ports (short name) is connected to a port of that full name. */
    bool isConnected (const std::string& ownPort, const std::string& other) const;
    /** Whether a port of that full name exists. */
    bool portExists (const std::string& fullName) const;
    /** Forgets what the inputs received so far. */
    void resetCapture();
    /** Largest absolute sample received since the last reset, and how many frames were received. */
    float capturedPeak() const noexcept { return peak.load(); }
    juce::int64 capturedFrames() const noexcept { return frames.load(); }

private:
    static int process (unsigned int numFrames, void* self);

    _jack_client* client = nullptr;
    _jack_port* outs[2] {};
    _jack_port* ins[2] {};
    std::string name;
    float amplitude;
    double phase = 0.0;
    std::atomic<float> peak { 0.0f };
    std::atomic<juce::int64> frames { 0 };
    std::atomic<bool> resetRequested { false };
};

/** The standalone app, with its configuration folder and its readings file in the session's folder. */
class AppProcess
{
public:
    /** Starts the app on the display with the JACK server (an empty name: a server that does not exist) and the
        arguments, as the user when one is given (who must own the folder). */
    AppProcess (const juce::File& folder, const std::string& display, const std::string& jackServer, const std::vector<std::string>& arguments = {},
        const UserIds* user = nullptr);

    /** The readings the app last wrote (JSON), or a void var. */
    juce::var readings() const;
    /** Waits until the readings satisfy the condition. */
    bool waitForReadings (double timeoutSeconds, const std::function<bool (const juce::var&)>& condition) const;
    /** The X window id from the readings, or 0. */
    unsigned long windowId() const;
    Child& process() noexcept { return *child; }
    /** Everything the app printed. */
    juce::String log() const { return logFile.loadFileAsString(); }

    juce::File configFolder() const { return folder.getChildFile ("config/Velmora"); }

private:
    juce::File folder, readingsFile, logFile;
    std::unique_ptr<Child> child;
};
} // namespace velmora::test
