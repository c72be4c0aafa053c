#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>
#include <vector>

namespace velmora::app
{
/** What the app's JACK ports were connected to, by the port's short name ("in_1") and the full names of the ports
    at the other end ("system:capture_1"). */
struct JackConnections
{
    std::map<juce::String, juce::StringArray> byPort;
    /** False until a set of connections was saved once: the first start connects the physical ports. */
    bool known = false;

    /** As an element of the app's settings. */
    std::unique_ptr<juce::XmlElement> toXml() const;
    /** From toXml's element; nothing known for a null or foreign element. */
    static JackConnections fromXml (const juce::XmlElement* xml);
};

/**
    JACK as a device type with one device, the running server. Its client always has the same four ports, two inputs
    "in_1" and "in_2" and two outputs "out_1" and "out_2", whatever is connected to them, and it runs from the moment
    it opens. Opening restores the remembered connections (or, the first time, connects the first two physical
    capture and playback ports); a remembered port that is not there (its app is not running, or the server started
    again before it) is connected when it appears. A connection is forgotten only when the user breaks it: one
    that goes with its app is kept. libjack is loaded at run time, as the framework's own JACK support does, so the
    app still starts where it is missing; without a server the type lists no device. Message thread.
*/
class JackDeviceType final : public juce::AudioIODeviceType
{
public:
    /** The one device's name. */
    static constexpr const char* deviceName = "JACK server";

    JackDeviceType();
    ~JackDeviceType() override;

    /** Looks for a running server (without starting one). */
    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** What a device opened from now on restores. */
    void setRememberedConnections (const JackConnections& connections);
    /** The connections to keep: those of the open device as they are now, and those whose other port went away
        or is not there yet. settleAll takes a disconnection that just happened as the user's when its other port
        is still there (otherwise that waits a second, for the port to go with its app). */
    JackConnections getConnections (bool settleAll = false);
    /** The client name the server gave the open device ("Velmora", or "Velmora-01" beside another instance), or an
        empty string. */
    juce::String getClientName() const;

    /** Lets the device manager close the open device once its server has gone away and libjack is done with the
        client's threads (a couple of seconds). Called by the app's timer. */
    void checkServer();

private:
    class Device;
    friend class Device;

    /** The server went away: scan again and let the device manager close the device. */
    void serverShutDown();
    bool listsDevice() const;
    /** Starts the wait before the next client when the open device's server has just been found gone. */
    void noteServerGone();
    /** False while libjack may still tear down a client of a server that went away (see clientTeardownMs). */
    bool mayOpenClients();

    // What libjack's notification thread says about the open device (serial), on the message thread.
    bool isOpenDevice (int serial) const;
    void connectionChanged (int serial, const juce::String& ownPort, const juce::String& peer, juce::uint32 peerId, bool connected);
    void portAppeared (int serial, const juce::String& name);
    void portWentAway (int serial, juce::uint32 id);

    /** A connection that was broken, not yet taken as the user's. */
    struct Disconnection
    {
        juce::String ownPort, peer;
        juce::uint32 peerId;
        double atMs;
    };

    bool serverRunning = false;
    JackConnections remembered;
    std::vector<Disconnection> disconnections;
    Device* openDevice = nullptr;
    double noClientBeforeMs = 0.0; // on the millisecond counter

    JUCE_DECLARE_WEAK_REFERENCEABLE (JackDeviceType)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDeviceType)
};

/** The app's device manager: JACK first (so a running server is preferred), then ALSA. */
class DeviceManager final : public juce::AudioDeviceManager
{
public:
    /** The JACK type, once the types are created. */
    JackDeviceType* getJackType() const noexcept { return jackType; }

private:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    JackDeviceType* jackType = nullptr;
};
} // namespace velmora::app
