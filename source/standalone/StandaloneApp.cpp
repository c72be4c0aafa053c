// The standalone app: the plug-in's processor and editor on the computer's audio input, as a meter to keep open.
#include "standalone/StandaloneApp.h"

#include "standalone/AudioSettingsPanel.h"
#include "theme/Palettes.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <cmath>
#include <csignal>

namespace velmora::app
{
namespace
{
    constexpr int ticksPerSecond = 10;
    constexpr int saveEveryTicks = ticksPerSecond; // a change reaches the disk within a second
    constexpr int deviceRetryTicks = 2 * ticksPerSecond;
    constexpr int numChannels = 2;

    // Set by SIGTERM or SIGHUP (a session ending): the app then quits as its close button does, saving first.
    volatile std::sig_atomic_t terminationRequested = 0;

    void requestTermination (int)
    {
        terminationRequested = 1;
    }

    juce::String describeRate (double rate)
    {
        return juce::String (rate / 1000.0, rate == 1000.0 * std::floor (rate / 1000.0) ? 0 : 1) + " kHz";
    }

    juce::var numberOrNull (double value)
    {
        return std::isfinite (value) ? juce::var (value) : juce::var();
    }
} // namespace

void StandaloneApp::initialise (const juce::String&)
{
    for (auto signalNumber : { SIGTERM, SIGHUP })
        std::signal (signalNumber, requestTermination);

    lookAndFeel = std::make_unique<theme::LookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    const auto folder = getConfigFolder();
    settingsFile = folder.getChildFile ("standalone.xml");
    settings = AppSettings::load (settingsFile);
    settingsWritten = settings.toText();

    processor.reset (dynamic_cast<Processor*> (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone).release()));
    arrangement = std::make_unique<ArrangementFile> (folder.getChildFile ("arrangement.xml"));
    showNotice (arrangement->restoreInto (*processor));

    engine = std::make_unique<AudioEngine> (*processor);
    engine->setMonitoring (settings.monitoring);
    deviceManager = std::make_unique<DeviceManager>();
    deviceManager->getAvailableDeviceTypes(); // creates and scans the types
    if (auto* jack = deviceManager->getJackType())
        jack->setRememberedConnections (settings.jack);
    deviceManager->addAudioCallback (engine.get());
    openDevice();
    deviceManager->addChangeListener (this);

    window = std::make_unique<MainWindow> (getApplicationName(), *processor);
    window->getContent().getBar().onAudioSettings = [this]
    { showAudioSettings(); };
    if (settings.windowState.isNotEmpty())
        window->restoreWindowStateFromString (settings.windowState);
    window->setVisible (true);

    readingsFile = juce::SystemStats::getEnvironmentVariable ("VELMORA_READINGS_FILE", {});
    updateStatus();
    startTimerHz (ticksPerSecond);
}

void StandaloneApp::shutdown()
{
    stopTimer();
    // The window's place is read while it is still there; the ports' connections while the device is open.
    saveAll();
    settingsDialog = nullptr;
    window = nullptr;
    deviceManager->removeChangeListener (this);
    deviceManager->removeAudioCallback (engine.get());
    deviceManager->closeAudioDevice();
    deviceManager = nullptr;
    engine = nullptr;
    processor = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel = nullptr;
}

void StandaloneApp::systemRequestedQuit()
{
    quit();
}

void StandaloneApp::openDevice()
{
    deviceManager->initialise (numChannels, numChannels, settings.deviceSetup.get(), true);
}

void StandaloneApp::timerCallback()
{
    if (terminationRequested != 0)
    {
        terminationRequested = 0;
        systemRequestedQuit();
        return;
    }
    ++ticks;
    if (noticeTicks > 0)
        --noticeTicks;
    if (ticks % saveEveryTicks == 0)
        saveAll();
    // A JACK server or a sound card that turns up later is picked up.
    if (ticks % deviceRetryTicks == 0 && deviceManager->getCurrentAudioDevice() == nullptr)
    {
        for (auto* type : deviceManager->getAvailableDeviceTypes())
            type->scanForDevices();
        openDevice();
    }
    updateStatus();
    if (readingsFile.isNotEmpty())
        writeReadings();
}

void StandaloneApp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateStatus();
}

void StandaloneApp::showNotice (const juce::String& text)
{
    if (text.isEmpty())
        return;
    notice = text;
    noticeTicks = 10 * ticksPerSecond;
}

juce::String StandaloneApp::describeInput (bool& nothingToMeter) const
{
    nothingToMeter = true;
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr)
        return "No audio input: no JACK server is running and no sound card was found. Start JACK or PipeWire, or choose a device under AUDIO.";
    const auto inputs = device->getActiveInputChannels().countNumberOfSetBits();
    if (inputs == 0)
        return "The audio device " + device->getName().quoted() + " has no inputs in use: choose them under AUDIO.";

    nothingToMeter = false;
    juce::String text = "Live input: ";
    if (device->getTypeName() == "JACK")
        text << "JACK, ports " << deviceManager->getJackType()->getClientName() << ":in_1 and in_2";
    else
        text << device->getTypeName() << " " << device->getName().quoted() << (inputs == 1 ? ", mono" : ", stereo");
    text << ", " << describeRate (device->getCurrentSampleRate());
    if (engine->isMonitoring())
        text << ", monitoring on";
    return text;
}

void StandaloneApp::updateStatus()
{
    bool nothingToMeter = false;
    const auto input = describeInput (nothingToMeter);
    auto& content = window->getContent();
    if (noticeTicks > 0)
        content.getBar().setStatus (notice, true);
    else // the line across the meters says the rest
        content.getBar().setStatus (nothingToMeter ? input.upToFirstOccurrenceOf (":", false, false) : input, nothingToMeter);
    content.getNotice().setText (nothingToMeter ? input : juce::String());
}

void StandaloneApp::showAudioSettings()
{
    if (settingsDialog == nullptr)
    {
        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned (new AudioSettingsPanel (*deviceManager, engine->isMonitoring(), [this] (bool on)
            {
            engine->setMonitoring (on);
            updateStatus(); }));
        options.dialogTitle = getApplicationName() + " audio settings";
        options.dialogBackgroundColour = theme::windowBackground;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.componentToCentreAround = window.get();
        settingsDialog.reset (options.create());
    }
    settingsDialog->setVisible (true);
    settingsDialog->toFront (true);
}

void StandaloneApp::saveAll()
{
    showNotice (arrangement->saveFrom (*processor));

    if (window != nullptr)
        settings.windowState = window->getWindowStateAsString();
    settings.monitoring = engine->isMonitoring();
    if (auto chosen = deviceManager->createStateXml())
        settings.deviceSetup = std::move (chosen);
    if (auto* jack = deviceManager->getJackType())
        settings.jack = jack->getConnections();
    const auto text = settings.toText();
    if (text == settingsWritten)
        return;
    juce::String error;
    if (writeFileAtomically (settingsFile, text, error))
        settingsWritten = text;
    else
        showNotice (error);
}

void StandaloneApp::writeReadings() const
{
    const auto& meter = processor->loudness;
    auto* readings = new juce::DynamicObject();
    auto* device = deviceManager->getCurrentAudioDevice();
    readings->setProperty ("deviceType", device != nullptr ? device->getTypeName() : juce::String());
    readings->setProperty ("device", device != nullptr ? device->getName() : juce::String());
    readings->setProperty ("jackClient", deviceManager->getJackType()->getClientName());
    readings->setProperty ("inputChannels", device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0);
    readings->setProperty ("sampleRate", processor->currentSampleRate.load());
    readings->setProperty ("monitoring", engine->isMonitoring());
    readings->setProperty ("momentaryLufs", numberOrNull (meter.momentaryLufs.load()));
    readings->setProperty ("shortTermLufs", numberOrNull (meter.shortTermLufs.load()));
    readings->setProperty ("integratedLufs", numberOrNull (integratedLoudness (meter)));
    readings->setProperty ("loudnessRangeLu", numberOrNull (loudnessRange (meter)));
    const auto peak = processor->truePeakMax.load();
    readings->setProperty ("truePeakDbtp", numberOrNull (peak > 0.0f ? 20.0 * std::log10 ((double)peak) : -INFINITY));
    readings->setProperty ("status", window->getContent().getBar().getStatus());
    readings->setProperty ("notice", window->getContent().getNotice().getText());
    if (auto* peer = window->getPeer())
        readings->setProperty ("windowId", juce::String ((juce::pointer_sized_uint)peer->getNativeHandle()));
    const auto bounds = window->getScreenBounds();
    readings->setProperty ("window", juce::Array<juce::var> { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() });
    juce::String error;
    writeFileAtomically (juce::File (readingsFile), juce::JSON::toString (juce::var (readings), true), error, false);
}
} // namespace velmora::app

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new velmora::app::StandaloneApp();
}
