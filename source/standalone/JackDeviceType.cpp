#include "standalone/JackDeviceType.h"

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace velmora::app
{
namespace
{
    constexpr int numPorts = 2; // each way: a stereo meter
    constexpr const char* clientName = JucePlugin_Name;
    constexpr const char* inputPortNames[numPorts] = { "in_1", "in_2" };
    constexpr const char* outputPortNames[numPorts] = { "out_1", "out_2" };

    /** libjack's functions, looked up once; loaded is false where the library or one of them is missing. */
    struct JackLibrary
    {
        decltype (&::jack_client_open) client_open = nullptr;
        decltype (&::jack_client_close) client_close = nullptr;
        decltype (&::jack_activate) activate = nullptr;
        decltype (&::jack_deactivate) deactivate = nullptr;
        decltype (&::jack_get_client_name) get_client_name = nullptr;
        decltype (&::jack_port_register) port_register = nullptr;
        decltype (&::jack_port_get_buffer) port_get_buffer = nullptr;
        decltype (&::jack_port_by_name) port_by_name = nullptr;
        decltype (&::jack_port_get_all_connections) port_get_all_connections = nullptr;
        decltype (&::jack_get_ports) get_ports = nullptr;
        decltype (&::jack_free) free = nullptr;
        decltype (&::jack_connect) connect = nullptr;
        decltype (&::jack_get_sample_rate) get_sample_rate = nullptr;
        decltype (&::jack_get_buffer_size) get_buffer_size = nullptr;
        decltype (&::jack_set_process_callback) set_process_callback = nullptr;
        decltype (&::jack_set_buffer_size_callback) set_buffer_size_callback = nullptr;
        decltype (&::jack_on_info_shutdown) on_info_shutdown = nullptr;
        decltype (&::jack_set_error_function) set_error_function = nullptr;
        decltype (&::jack_set_info_function) set_info_function = nullptr;
        decltype (&::jack_port_get_latency_range) port_get_latency_range = nullptr;
        decltype (&::jack_set_port_connect_callback) set_port_connect_callback = nullptr;
        decltype (&::jack_set_port_registration_callback) set_port_registration_callback = nullptr;
        decltype (&::jack_port_by_id) port_by_id = nullptr;
        decltype (&::jack_port_is_mine) port_is_mine = nullptr;
        decltype (&::jack_port_name) port_name = nullptr;
        decltype (&::jack_port_short_name) port_short_name = nullptr;
        decltype (&::jack_port_connected_to) port_connected_to = nullptr;
        bool loaded = false;

        static const JackLibrary& get()
        {
            static const JackLibrary library;
            return library;
        }

    private:
        JackLibrary()
        {
            handle = ::dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
            if (handle == nullptr)
                handle = ::dlopen ("libjack.so", RTLD_LAZY | RTLD_LOCAL);
            if (handle == nullptr)
                return;
            loaded = true;
            find (client_open, "jack_client_open");
            find (client_close, "jack_client_close");
            find (activate, "jack_activate");
            find (deactivate, "jack_deactivate");
            find (get_client_name, "jack_get_client_name");
            find (port_register, "jack_port_register");
            find (port_get_buffer, "jack_port_get_buffer");
            find (port_by_name, "jack_port_by_name");
            find (port_get_all_connections, "jack_port_get_all_connections");
            find (get_ports, "jack_get_ports");
            find (free, "jack_free");
            find (connect, "jack_connect");
            find (get_sample_rate, "jack_get_sample_rate");
            find (get_buffer_size, "jack_get_buffer_size");
            find (set_process_callback, "jack_set_process_callback");
            find (set_buffer_size_callback, "jack_set_buffer_size_callback");
            find (on_info_shutdown, "jack_on_info_shutdown");
            find (set_error_function, "jack_set_error_function");
            find (set_info_function, "jack_set_info_function");
            find (port_get_latency_range, "jack_port_get_latency_range");
            find (set_port_connect_callback, "jack_set_port_connect_callback");
            find (set_port_registration_callback, "jack_set_port_registration_callback");
            find (port_by_id, "jack_port_by_id");
            find (port_is_mine, "jack_port_is_mine");
            find (port_name, "jack_port_name");
            find (port_short_name, "jack_port_short_name");
            find (port_connected_to, "jack_port_connected_to");
            if (loaded)
            {
                // libjack prints a paragraph to stderr for every failed attempt to reach a server.
                set_error_function ([] (const char*) {});
                set_info_function ([] (const char*) {});
            }
        }

        template <typename Function>
        void find (Function& function, const char* name)
        {
            function = reinterpret_cast<Function> (::dlsym (handle, name));
            loaded = loaded && function != nullptr;
        }

        void* handle = nullptr;
    };

    /** A list of port names from libjack, freed with it. */
    struct PortList
    {
        explicit PortList (const char** p)
            : names (p)
        {
        }
        ~PortList()
        {
            if (names != nullptr)
                JackLibrary::get().free (names);
        }
        PortList (const PortList&) = delete;
        PortList& operator= (const PortList&) = delete;

        juce::StringArray toArray() const
        {
            juce::StringArray result;
            for (auto* p = names; p != nullptr && *p != nullptr; ++p)
                result.add (juce::String::fromUTF8 (*p));
            return result;
        }

        const char** names;
    };

    jack_client_t* openClient (const char* name)
    {
        const auto& jack = JackLibrary::get();
        if (! jack.loaded)
            return nullptr;
        jack_status_t status {};
        return jack.client_open (name, JackNoStartServer, &status);
    }

    // A client that quits has its ports disconnected and then removed, one right after the other; a disconnection
    // whose other port is still there after this long was the user's.
    constexpr double disconnectionSettleMs = 1000.0;

    bool isInputPortName (const juce::String& shortName)
    {
        return shortName.startsWith ("in_");
    }

    // libjack cancels its client threads asynchronously, at any instruction, when a client closes, and when the next
    // client opens after the server went away. Cut short there, a callback of ours would leave a lock held or the
    // heap half-changed, or end the app by unwinding through a frame that may not throw. A callback that does more
    // than store a flag runs its work with cancellation held off; a pending cancellation takes effect once the work
    // is done (and its locals are gone).
    template <typename Work>
    void withCancellationHeldOff (Work&& work)
    {
        int previous = PTHREAD_CANCEL_ENABLE;
        ::pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &previous);
        work();
        ::pthread_setcancelstate (previous, nullptr);
    }

    // After the server went away, libjack's next client_open closes the clients left of it, cancelling their
    // threads: no client is opened before their callbacks, which a loaded machine may hold up, have surely ended.
    constexpr double clientTeardownMs = 2000.0;
} // namespace

std::unique_ptr<juce::XmlElement> JackConnections::toXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("JACK");
    for (const auto& [port, peers] : byPort)
    {
        auto* portXml = xml->createNewChildElement ("PORT");
        portXml->setAttribute ("name", port);
        for (const auto& peer : peers)
            portXml->createNewChildElement ("CONNECTION")->setAttribute ("to", peer);
    }
    return xml;
}

JackConnections JackConnections::fromXml (const juce::XmlElement* xml)
{
    JackConnections connections;
    if (xml == nullptr || ! xml->hasTagName ("JACK"))
        return connections;
    connections.known = true;
    for (const auto* portXml : xml->getChildWithTagNameIterator ("PORT"))
    {
        auto& peers = connections.byPort[portXml->getStringAttribute ("name")];
        for (const auto* peer : portXml->getChildWithTagNameIterator ("CONNECTION"))
            peers.addIfNotAlreadyThere (peer->getStringAttribute ("to"));
    }
    return connections;
}

//==============================================================================
class JackDeviceType::Device final : public juce::AudioIODevice
{
public:
    Device (JackDeviceType& owner, jack_client_t* c)
        : juce::AudioIODevice (deviceName, "JACK")
        , type (&owner)
        , typeReference (&owner)
        , client (c)
    {
        const auto& jack = JackLibrary::get();
        for (int i = 0; i < numPorts; ++i)
        {
            inputPorts[(size_t)i] = jack.port_register (client, inputPortNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            outputPorts[(size_t)i] = jack.port_register (client, outputPortNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        }
        name = juce::String::fromUTF8 (jack.get_client_name (client));
        jack.set_process_callback (client, processCallback, this);
        jack.set_buffer_size_callback (client, bufferSizeCallback, this);
        jack.on_info_shutdown (client, shutdownCallback, this);
        jack.set_port_connect_callback (client, portConnectCallback, this);
        jack.set_port_registration_callback (client, portRegistrationCallback, this);
        bufferSize = (int)jack.get_buffer_size (client);
        sampleRate = (double)jack.get_sample_rate (client); // fixed for the life of a server
    }

    ~Device() override
    {
        close();
        if (type != nullptr && type->openDevice == this)
        {
            type->noteServerGone(); // the wait before the next client counts from here at the latest
            type->openDevice = nullptr;
        }
        // After its server went away libjack crashes on any call with the client, closing included: it is left
        // behind, as the framework's own JACK support leaves it.
        if (! serverGone.load())
            JackLibrary::get().client_close (client);
    }

    juce::StringArray getOutputChannelNames() override { return { outputPortNames[0], outputPortNames[1] }; }
    juce::StringArray getInputChannelNames() override { return { inputPortNames[0], inputPortNames[1] }; }
    juce::Array<double> getAvailableSampleRates() override { return { getCurrentSampleRate() }; }
    juce::Array<int> getAvailableBufferSizes() override { return { getCurrentBufferSizeSamples() }; }
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int) override
    {
        close();
        if (serverGone.load())
            return lastError = "the JACK server has stopped";
        const auto& jack = JackLibrary::get();
        activeInputs.clear();
        activeOutputs.clear();
        for (int i = 0; i < numPorts; ++i)
        {
            activeInputs.setBit (i, inputChannels[i]);
            activeOutputs.setBit (i, outputChannels[i]);
        }
        closing.store (false);
        if (jack.activate (client) != 0)
            return lastError = "the JACK server refused to start the client";
        isActive = true;
        if (type != nullptr)
        {
            type->openDevice = this;
            restoreConnections (type->remembered);
        }
        lastError.clear();
        return {};
    }

    void close() override
    {
        stop();
        if (! isActive)
            return;
        // Remembered before the connections go with the deactivation, which must not read as the user's.
        if (type != nullptr && ! serverGone.load())
            type->getConnections (true);
        isActive = false;
        if (serverGone.load())
            return;
        closing.store (true);
        JackLibrary::get().deactivate (client);
    }

    bool isOpen() override { return isActive; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! isActive || newCallback == callback)
            return;
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        auto* oldCallback = callback;
        {
            const juce::ScopedLock lock (callbackLock);
            callback = newCallback;
        }
        if (oldCallback != nullptr)
            oldCallback->audioDeviceStopped();
    }

    void stop() override { start (nullptr); }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return bufferSize.load(); }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return serverGone.load() ? 0 : latencyOf (outputPorts, JackPlaybackLatency); }
    int getInputLatencyInSamples() override { return serverGone.load() ? 0 : latencyOf (inputPorts, JackCaptureLatency); }

    /** Adds the ports' connections as they are now. */
    void addCurrentConnectionsTo (JackConnections& connections) const
    {
        const auto& jack = JackLibrary::get();
        connections.known = true;
        for (int i = 0; i < numPorts; ++i)
        {
            for (const auto* shortName : { inputPortNames[i], outputPortNames[i] })
            {
                auto& peers = connections.byPort[shortName];
                for (const auto& peer : PortList (jack.port_get_all_connections (client, portNamed (shortName))).toArray())
                    peers.addIfNotAlreadyThere (peer);
            }
        }
    }

    /** Connects one of the ports (by its short name) to a port of another client, when that port exists. */
    void connect (const juce::String& ownPort, const juce::String& peer)
    {
        const auto& jack = JackLibrary::get();
        const auto own = name + ":" + ownPort;
        if (! portExists (peer))
            return;
        if (isInputPortName (ownPort))
            jack.connect (client, peer.toRawUTF8(), own.toRawUTF8());
        else
            jack.connect (client, own.toRawUTF8(), peer.toRawUTF8());
    }

    bool portExists (const juce::String& fullName) const
    {
        return JackLibrary::get().port_by_name (client, fullName.toRawUTF8()) != nullptr;
    }

    bool isConnected (const juce::String& ownPort, const juce::String& peer) const
    {
        auto* port = portNamed (ownPort);
        return port != nullptr && JackLibrary::get().port_connected_to (port, peer.toRawUTF8()) != 0;
    }

    /** Tells the events of one open device from those of another. */
    int getSerial() const noexcept { return serial; }

    juce::String clientName() const { return name; }
    bool isServerGone() const noexcept { return serverGone.load(); }
    /** True the first time the message thread asks after the server went away. */
    bool isServerGoneNews()
    {
        if (! serverGone.load() || serverGoneNoted)
            return false;
        serverGoneNoted = true;
        return true;
    }

    /** Called by the type when it is deleted before the device. */
    void forgetType() { type = nullptr; }

private:
    jack_port_t* portNamed (const juce::String& shortName) const
    {
        for (int i = 0; i < numPorts; ++i)
        {
            if (shortName == inputPortNames[i])
                return inputPorts[(size_t)i];
            if (shortName == outputPortNames[i])
                return outputPorts[(size_t)i];
        }
        return nullptr;
    }

    // A port that does not exist now (its app is not running) is connected when it appears.
    void restoreConnections (const JackConnections& connections)
    {
        const auto& jack = JackLibrary::get();
        if (! connections.known)
        {
            const auto capture = PortList (jack.get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput)).toArray();
            const auto playback = PortList (jack.get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)).toArray();
            for (int i = 0; i < numPorts; ++i)
            {
                if (i < capture.size())
                    connect (inputPortNames[i], capture[i]);
                if (i < playback.size())
                    connect (outputPortNames[i], playback[i]);
            }
            return;
        }
        for (const auto& [ownPort, peers] : connections.byPort)
            for (const auto& peer : peers)
                connect (ownPort, peer);
    }

    int latencyOf (const std::array<jack_port_t*, numPorts>& ports, jack_latency_callback_mode_t mode) const
    {
        jack_nframes_t most = 0;
        for (auto* port : ports)
        {
            jack_latency_range_t range {};
            JackLibrary::get().port_get_latency_range (port, mode, &range);
            most = juce::jmax (most, range.max);
        }
        return (int)most;
    }

    // JACK's process thread.
    void process (jack_nframes_t numFrames)
    {
        const auto& jack = JackLibrary::get();
        std::array<const float*, numPorts> ins {};
        std::array<float*, numPorts> outs {};
        int numIns = 0, numOuts = 0;
        for (int i = 0; i < numPorts; ++i)
        {
            auto* out = static_cast<float*> (jack.port_get_buffer (outputPorts[(size_t)i], numFrames));
            if (activeInputs[i])
                ins[(size_t)numIns++] = static_cast<const float*> (jack.port_get_buffer (inputPorts[(size_t)i], numFrames));
            if (activeOutputs[i])
                outs[(size_t)numOuts++] = out;
            else
                juce::FloatVectorOperations::clear (out, (int)numFrames);
        }

        const juce::ScopedLock lock (callbackLock); // taken elsewhere only to swap the callback
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (ins.data(), numIns, outs.data(), numOuts, (int)numFrames, {});
        else
            for (int i = 0; i < numOuts; ++i)
                juce::FloatVectorOperations::clear (outs[(size_t)i], (int)numFrames);
    }

    static int processCallback (jack_nframes_t numFrames, void* arg)
    {
        withCancellationHeldOff ([&]
            { static_cast<Device*> (arg)->process (numFrames); });
        return 0;
    }

    static int bufferSizeCallback (jack_nframes_t numFrames, void* arg)
    {
        static_cast<Device*> (arg)->bufferSize.store ((int)numFrames);
        return 0;
    }

    // libjack's notification or process thread, under the rules of a signal handler: no allocation, lock or
    // message; the type's checkServer takes the flag up on the message thread.
    static void shutdownCallback (jack_status_t, const char*, void* arg)
    {
        static_assert (std::atomic<bool>::is_always_lock_free);
        static_cast<Device*> (arg)->serverGone.store (true);
    }

    // libjack's notification thread: what it says is handed to the message thread, which keeps the connections.
    static void portConnectCallback (jack_port_id_t a, jack_port_id_t b, int connected, void* arg)
    {
        withCancellationHeldOff ([&]
            { static_cast<Device*> (arg)->connectionNotified (a, b, connected != 0); });
    }

    static void portRegistrationCallback (jack_port_id_t id, int registered, void* arg)
    {
        withCancellationHeldOff ([&]
            { static_cast<Device*> (arg)->registrationNotified (id, registered != 0); });
    }

    void connectionNotified (jack_port_id_t a, jack_port_id_t b, bool connected)
    {
        if (closing.load())
            return;
        const auto& jack = JackLibrary::get();
        auto* portA = jack.port_by_id (client, a);
        auto* portB = jack.port_by_id (client, b);
        if (portA == nullptr || portB == nullptr)
            return;
        const auto aIsOwn = jack.port_is_mine (client, portA) != 0;
        if (aIsOwn == (jack.port_is_mine (client, portB) != 0))
            return;
        auto* own = aIsOwn ? portA : portB;
        auto* peer = aIsOwn ? portB : portA;
        juce::MessageManager::callAsync ([type = typeReference, serial = serial,
                                             ownPort = juce::String::fromUTF8 (jack.port_short_name (own)),
                                             peerName = juce::String::fromUTF8 (jack.port_name (peer)),
                                             peerId = (juce::uint32) (aIsOwn ? b : a), connected]
            {
            if (type != nullptr)
                type->connectionChanged (serial, ownPort, peerName, peerId, connected); });
    }

    void registrationNotified (jack_port_id_t id, bool registered)
    {
        if (closing.load())
            return;
        const auto& jack = JackLibrary::get();
        juce::String appeared;
        if (registered)
        {
            auto* port = jack.port_by_id (client, id);
            if (port == nullptr || jack.port_is_mine (client, port) != 0)
                return;
            appeared = juce::String::fromUTF8 (jack.port_name (port));
        }
        juce::MessageManager::callAsync ([type = typeReference, serial = serial, appeared, id = (juce::uint32)id]
            {
            if (type == nullptr)
                return;
            if (appeared.isNotEmpty())
                type->portAppeared (serial, appeared);
            else
                type->portWentAway (serial, id); });
    }

    static int nextSerial()
    {
        static int counter = 0; // message thread
        return ++counter;
    }

    JackDeviceType* type;
    const juce::WeakReference<JackDeviceType> typeReference;
    const int serial = nextSerial();
    jack_client_t* client;
    juce::String name;
    std::array<jack_port_t*, numPorts> inputPorts {}, outputPorts {};
    juce::BigInteger activeInputs, activeOutputs;
    bool isActive = false;
    std::atomic<bool> serverGone { false };
    bool serverGoneNoted = false; // message thread
    std::atomic<bool> closing { false }; // the deactivation's own disconnections are not the user's
    std::atomic<int> bufferSize { 0 };
    double sampleRate = 0.0;
    juce::String lastError;
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
};

//==============================================================================
JackDeviceType::JackDeviceType()
    : juce::AudioIODeviceType ("JACK")
{
}

JackDeviceType::~JackDeviceType()
{
    if (openDevice != nullptr)
        openDevice->forgetType();
}

void JackDeviceType::scanForDevices()
{
    serverRunning = false;
    if (! mayOpenClients())
        return;
    if (auto* probe = openClient ("velmora-probe"))
    {
        serverRunning = true;
        JackLibrary::get().client_close (probe);
    }
}

bool JackDeviceType::listsDevice() const
{
    // A device whose server went away is not listed, so the device manager lets go of it even when a server (maybe
    // of the same name) is running again.
    return serverRunning && (openDevice == nullptr || ! openDevice->isServerGone());
}

juce::StringArray JackDeviceType::getDeviceNames (bool) const
{
    if (listsDevice())
        return { deviceName };
    return {};
}

int JackDeviceType::getDefaultDeviceIndex (bool) const
{
    return listsDevice() ? 0 : -1;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return listsDevice() && dynamic_cast<Device*> (device) != nullptr ? 0 : -1;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    if ((outputDeviceName != deviceName && inputDeviceName != deviceName) || ! mayOpenClients())
        return nullptr;
    auto* client = openClient (clientName);
    if (client == nullptr)
        return nullptr;
    return new Device (*this, client);
}

void JackDeviceType::setRememberedConnections (const JackConnections& connections)
{
    remembered = connections;
}

JackConnections JackDeviceType::getConnections (bool settleAll)
{
    if (openDevice == nullptr || ! openDevice->isOpen() || openDevice->isServerGone())
    {
        disconnections.clear();
        return remembered;
    }
    // A disconnection is the user's when, after a while, the other port is still there and still not connected:
    // a client that quits, or is not running yet, keeps its place.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    for (auto it = disconnections.begin(); it != disconnections.end();)
    {
        if (! settleAll && now - it->atMs < disconnectionSettleMs)
        {
            ++it;
            continue;
        }
        if (openDevice->portExists (it->peer) && ! openDevice->isConnected (it->ownPort, it->peer))
            remembered.byPort[it->ownPort].removeString (it->peer);
        it = disconnections.erase (it);
    }
    openDevice->addCurrentConnectionsTo (remembered);
    return remembered;
}

bool JackDeviceType::isOpenDevice (int serial) const
{
    return openDevice != nullptr && openDevice->getSerial() == serial && openDevice->isOpen() && ! openDevice->isServerGone();
}

void JackDeviceType::connectionChanged (int serial, const juce::String& ownPort, const juce::String& peer, juce::uint32 peerId, bool connected)
{
    if (! isOpenDevice (serial))
        return;
    const auto samePair = [&] (const Disconnection& d)
    { return d.ownPort == ownPort && d.peer == peer; };
    disconnections.erase (std::remove_if (disconnections.begin(), disconnections.end(), samePair), disconnections.end());
    if (connected)
        remembered.byPort[ownPort].addIfNotAlreadyThere (peer);
    else
        disconnections.push_back ({ ownPort, peer, peerId, juce::Time::getMillisecondCounterHiRes() });
}

void JackDeviceType::portAppeared (int serial, const juce::String& name)
{
    if (! isOpenDevice (serial))
        return;
    for (const auto& [ownPort, peers] : remembered.byPort)
        if (peers.contains (name))
            openDevice->connect (ownPort, name);
}

void JackDeviceType::portWentAway (int serial, juce::uint32 id)
{
    if (! isOpenDevice (serial))
        return;
    // Its connections went with it: they are kept for when it comes back.
    disconnections.erase (std::remove_if (disconnections.begin(), disconnections.end(), [id] (const Disconnection& d)
                              { return d.peerId == id; }),
        disconnections.end());
}

juce::String JackDeviceType::getClientName() const
{
    return openDevice != nullptr && openDevice->isOpen() ? openDevice->clientName() : juce::String();
}

void JackDeviceType::checkServer()
{
    if (openDevice != nullptr && openDevice->isServerGone() && mayOpenClients())
        serverShutDown();
}

void JackDeviceType::noteServerGone()
{
    if (openDevice != nullptr && openDevice->isServerGoneNews())
        noClientBeforeMs = juce::Time::getMillisecondCounterHiRes() + clientTeardownMs;
}

bool JackDeviceType::mayOpenClients()
{
    noteServerGone();
    return juce::Time::getMillisecondCounterHiRes() >= noClientBeforeMs;
}

void JackDeviceType::serverShutDown()
{
    scanForDevices();
    callDeviceChangeListeners();
}

//==============================================================================
void DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    jackType = new JackDeviceType();
    types.add (jackType);
    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add (alsa);
}
} // namespace velmora::app
