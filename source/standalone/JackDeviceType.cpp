#include "standalone/JackDeviceType.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <dlfcn.h>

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
        bufferSize = (int)jack.get_buffer_size (client);
        sampleRate = (double)jack.get_sample_rate (client); // fixed for the life of a server
    }

    ~Device() override
    {
        close();
        if (type != nullptr && type->openDevice == this)
            type->openDevice = nullptr;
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
        isActive = false;
        if (serverGone.load())
            return;
        // Remembered before the connections go with the deactivation.
        if (type != nullptr)
            type->remembered = currentConnections();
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

    JackConnections currentConnections() const
    {
        const auto& jack = JackLibrary::get();
        JackConnections connections;
        connections.known = true;
        for (int i = 0; i < numPorts; ++i)
        {
            connections.byPort[inputPortNames[i]] = PortList (jack.port_get_all_connections (client, inputPorts[(size_t)i])).toArray();
            connections.byPort[outputPortNames[i]] = PortList (jack.port_get_all_connections (client, outputPorts[(size_t)i])).toArray();
        }
        return connections;
    }

    juce::String clientName() const { return name; }
    bool isServerGone() const noexcept { return serverGone.load(); }

    /** Called by the type when it is deleted before the device. */
    void forgetType() { type = nullptr; }

private:
    void restoreConnections (const JackConnections& connections)
    {
        const auto& jack = JackLibrary::get();
        const auto own = [this] (const juce::String& shortName)
        { return name + ":" + shortName; };
        const auto connect = [&] (const juce::String& source, const juce::String& destination)
        {
            // A port that no longer exists (its app is not running) is skipped.
            if (jack.port_by_name (client, source.toRawUTF8()) != nullptr && jack.port_by_name (client, destination.toRawUTF8()) != nullptr)
                jack.connect (client, source.toRawUTF8(), destination.toRawUTF8());
        };

        if (! connections.known)
        {
            const auto capture = PortList (jack.get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput)).toArray();
            const auto playback = PortList (jack.get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)).toArray();
            for (int i = 0; i < numPorts; ++i)
            {
                if (i < capture.size())
                    connect (capture[i], own (inputPortNames[i]));
                if (i < playback.size())
                    connect (own (outputPortNames[i]), playback[i]);
            }
            return;
        }
        for (int i = 0; i < numPorts; ++i)
        {
            if (const auto found = connections.byPort.find (inputPortNames[i]); found != connections.byPort.end())
                for (const auto& peer : found->second)
                    connect (peer, own (inputPortNames[i]));
            if (const auto found = connections.byPort.find (outputPortNames[i]); found != connections.byPort.end())
                for (const auto& peer : found->second)
                    connect (own (outputPortNames[i]), peer);
        }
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
    int process (jack_nframes_t numFrames)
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
        return 0;
    }

    static int processCallback (jack_nframes_t numFrames, void* arg)
    {
        return static_cast<Device*> (arg)->process (numFrames);
    }

    static int bufferSizeCallback (jack_nframes_t numFrames, void* arg)
    {
        static_cast<Device*> (arg)->bufferSize.store ((int)numFrames);
        return 0;
    }

    // A thread of libjack's.
    static void shutdownCallback (jack_status_t, const char*, void* arg)
    {
        auto* device = static_cast<Device*> (arg);
        device->serverGone.store (true);
        juce::MessageManager::callAsync ([type = juce::WeakReference<JackDeviceType> (device->type)]
            {
            if (type != nullptr)
                type->serverShutDown(); });
    }

    JackDeviceType* type;
    jack_client_t* client;
    juce::String name;
    std::array<jack_port_t*, numPorts> inputPorts {}, outputPorts {};
    juce::BigInteger activeInputs, activeOutputs;
    bool isActive = false;
    std::atomic<bool> serverGone { false };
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
    if (auto* probe = openClient ("velmora-probe"))
    {
        serverRunning = true;
        JackLibrary::get().client_close (probe);
    }
}

juce::StringArray JackDeviceType::getDeviceNames (bool) const
{
    if (serverRunning)
        return { deviceName };
    return {};
}

int JackDeviceType::getDefaultDeviceIndex (bool) const
{
    return serverRunning ? 0 : -1;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return serverRunning && dynamic_cast<Device*> (device) != nullptr ? 0 : -1;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    if (outputDeviceName != deviceName && inputDeviceName != deviceName)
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

JackConnections JackDeviceType::getConnections()
{
    // Kept as they are now, for a device opened after the server comes back.
    if (openDevice != nullptr && openDevice->isOpen() && ! openDevice->isServerGone())
        remembered = openDevice->currentConnections();
    return remembered;
}

juce::String JackDeviceType::getClientName() const
{
    return openDevice != nullptr && openDevice->isOpen() ? openDevice->clientName() : juce::String();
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
