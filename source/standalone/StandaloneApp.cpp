// The standalone app: the plug-in's processor and editor on the computer's audio input, as a meter to keep open.
#include "standalone/StandaloneApp.h"

#include "audiofile/MessageText.h"
#include "audiofile/Programme.h"
#include "editor/Editor.h"
#include "standalone/AudioSettingsPanel.h"
#include "standalone/DisplayEvents.h"
#include "theme/Palettes.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

namespace velmora::app
{
namespace
{
    constexpr int ticksPerSecond = 10;
    constexpr int saveEveryTicks = ticksPerSecond; // a change reaches the disk within a second
    constexpr int deviceRetryTicks = 2 * ticksPerSecond;
    constexpr int noticeSeconds = 30; // a problem stays in the bar this long, unless the user clicks it away
    constexpr int numChannels = 2;
    // The analysis runs in slices on a timer that starts again when a slice ends: in the pause, the event loop
    // reads input (clicks, keys, a close request) and the window draws. Slices posted as messages back to back
    // would starve input, as the loop empties its whole queue before it looks at the display's events.
    constexpr double analysisSliceMs = 30.0;
    constexpr int analysisPauseMs = 4;

    enum TimerId
    {
        tickTimer,
        analysisTimer
    };
    constexpr const char* audioFilePatterns = "*.wav;*.wave;*.bwf;*.rf64;*.w64;*.aif;*.aiff;*.aifc;*.caf;*.flac;*.ogg;*.oga;*.opus;*.mp3;*.au;*.snd";

    enum FileMenuItem
    {
        openItem = 1,
        analyseItem,
        playItem,
        liveItem,
        audioSettingsItem,
        quitItem
    };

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

LaunchArguments parseLaunchArguments (const juce::StringArray& arguments)
{
    LaunchArguments result;
    auto optionsEnded = false;
    for (const auto& argument : arguments)
    {
        if (! optionsEnded && argument == "--")
            optionsEnded = true;
        else if (! optionsEnded && (argument == "--help" || argument == "-h"))
            result.help = true;
        else if (! optionsEnded && argument == "--version")
            result.version = true;
        else if (! optionsEnded && argument == "-")
            result.problem = "a file to play cannot come from standard input (velmora-cli measure - measures it)";
        else if (! optionsEnded && argument.startsWithChar ('-'))
            result.problem = "unknown option " + quoted (argument);
        else if (result.file.isEmpty())
            result.file = argument;
        else
            result.problem = "one FILE at most, not also " + quoted (argument);
        if (result.problem.isNotEmpty())
            break;
    }
    return result;
}

void StandaloneApp::initialise (const juce::String&)
{
    for (auto signalNumber : { SIGTERM, SIGHUP })
        std::signal (signalNumber, requestTermination);

    lookAndFeel = std::make_unique<theme::LookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    const auto folder = getConfigFolder();
    settingsFile = std::make_unique<ConfigFile> (folder.getChildFile ("standalone.xml"), "the default settings");
    settings = AppSettings::load (*settingsFile);

    processor.reset (dynamic_cast<Processor*> (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone).release()));
    arrangement = std::make_unique<ArrangementFile> (folder.getChildFile ("arrangement.xml"));
    // A file of the user's that could not be used is said once on stderr, and in the bar until clicked away.
    for (const auto& problem : { settingsFile->getProblem(), arrangement->restoreInto (*processor) })
    {
        if (problem.isNotEmpty())
            std::fprintf (stderr, "velmora: %s\n", problem.toRawUTF8());
        showNotice (problem, true);
    }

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
    auto& content = window->getContent();
    auto& bar = content.getBar();
    bar.onAudioSettings = [this]
    { showAudioSettings(); };
    bar.onStatusClicked = [this]
    { dismissNotice(); };
    bar.onFileMenu = [this] (juce::Component& button)
    { showFileMenu (button); };
    bar.onPlayPause = [this]
    { playOrPause(); };
    bar.onSeek = [this] (double seconds)
    { seekTo (seconds); };
    content.onFilesDropped = [this] (const juce::StringArray& files)
    { openFile (files[0]); };
    content.onKey = [this] (const juce::KeyPress& key)
    { return keyPressed (key); };
    if (settings.windowState.isNotEmpty())
        window->restoreWindowStateFromString (settings.windowState);
    window->setVisible (true);
    content.grabKeyboardFocus();

    readingsFile = juce::SystemStats::getEnvironmentVariable ("VELMORA_READINGS_FILE", {});
    const auto launch = parseLaunchArguments (getCommandLineParameterArray());
    if (launch.file.isNotEmpty() && ! openFile (launch.file))
        std::fprintf (stderr, "velmora: %s\n", notices.back().text.toRawUTF8());
    updateStatus();
    startTimer (tickTimer, 1000 / ticksPerSecond);
}

void StandaloneApp::shutdown()
{
    // What the app stood at when it quit, for the tests (an analysis may be under way).
    if (readingsFile.isNotEmpty())
        writeReadings();
    stopTimer (tickTimer);
    stopAnalysis();
    juce::PopupMenu::dismissAllActiveMenus();
    // The window's place is read while it is still there; the ports' connections while the device is open.
    saveAll (true);
    fileChooser = nullptr;
    settingsDialog = nullptr;
    window = nullptr;
    deviceManager->removeChangeListener (this);
    deviceManager->removeAudioCallback (engine.get());
    deviceManager->closeAudioDevice();
    deviceManager = nullptr;
    player = nullptr;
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

void StandaloneApp::timerCallback (int timerId)
{
    if (timerId == analysisTimer)
        analyseSlice();
    else
        tick();
}

void StandaloneApp::tick()
{
    // Input that drawing left in Xlib's queue waits no longer than a tick, whatever else goes on.
    dispatchWaitingDisplayEvents();
    if (terminationRequested != 0)
    {
        terminationRequested = 0;
        systemRequestedQuit();
        return;
    }
    ++ticks;
    for (auto& n : notices)
        if (n.ticksLeft > 0)
            --n.ticksLeft;
    notices.erase (std::remove_if (notices.begin(), notices.end(), [] (const Notice& n)
                       { return n.ticksLeft == 0; }),
        notices.end());
    if (ticks % saveEveryTicks == 0)
        saveAll (false);
    // A JACK server that stopped lets go of its device here, on the message thread, a moment after it went.
    if (auto* jack = deviceManager->getJackType())
        jack->checkServer();
    // A JACK server or a sound card that turns up later is picked up.
    if (ticks % deviceRetryTicks == 0 && deviceManager->getCurrentAudioDevice() == nullptr)
    {
        for (auto* type : deviceManager->getAvailableDeviceTypes())
            type->scanForDevices();
        openDevice();
    }
    updateTransport();
    updateStatus();
    if (readingsFile.isNotEmpty())
        writeReadings();
}

void StandaloneApp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateStatus();
}

void StandaloneApp::showNotice (const juce::String& text, bool lasting)
{
    if (text.isEmpty())
        return;
    notices.erase (std::remove_if (notices.begin(), notices.end(), [&] (const Notice& n)
                       { return n.text == text; }),
        notices.end());
    notices.push_back ({ text, lasting ? -1 : noticeSeconds * ticksPerSecond });
    if (window != nullptr)
        updateStatus();
}

void StandaloneApp::dismissNotice()
{
    if (notices.empty())
        return;
    notices.pop_back();
    updateStatus();
}

juce::String StandaloneApp::describeInput (bool& nothingToMeter) const
{
    nothingToMeter = true;
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr)
        return "No audio input: no JACK server is running and no sound card was found. Start JACK or PipeWire, or choose a device under AUDIO.";
    const auto inputs = device->getActiveInputChannels().countNumberOfSetBits();
    if (inputs == 0)
        return "The audio device " + quoted (device->getName()) + " has no inputs in use: choose them under AUDIO.";

    nothingToMeter = false;
    juce::String text = "Live input: ";
    if (device->getTypeName() == "JACK")
        text << "JACK, ports " << deviceManager->getJackType()->getClientName() << ":in_1 and in_2";
    else
        text << device->getTypeName() << " " << quoted (device->getName()) << (inputs == 1 ? ", mono" : ", stereo");
    text << ", " << describeRate (device->getCurrentSampleRate());
    if (engine->isMonitoring())
        text << ", monitoring on";
    return text;
}

void StandaloneApp::updateStatus()
{
    bool nothingToMeter = false;
    auto input = describeInput (nothingToMeter);
    if (file)
    {
        // A file is metered whatever the device: it only needs one to play in real time.
        const auto canPlay = engine->getDeviceSampleRate() > 0.0;
        nothingToMeter = false;
        input = file->name + ", " + describeRate (file->sampleRate) + (file->numChannels == 1 ? " mono" : " stereo") + ": ";
        switch (engine->getTransport())
        {
        case AudioEngine::Transport::analysing:
            // A file that does not say how long it is shows how far the analysis got instead.
            input << "analysing at full speed, "
                  << (file->length > 0 ? juce::String (juce::roundToInt (100.0 * analysis->progress())) + "%"
                                       : describeDuration ((double)analysis->samplesDone() / file->sampleRate) + " so far");
            break;
        case AudioEngine::Transport::playing:
            input << "playing" << (engine->isMonitoring() ? ", monitoring on" : "");
            break;
        case AudioEngine::Transport::live:
        case AudioEngine::Transport::paused:
            input << (analysedToTheEnd ? "analysed at full speed" : "paused") << (canPlay ? "" : " (playing needs an audio device)");
            break;
        }
        if (fileWarnings.isNotEmpty())
            input << "; " << fileWarnings;
    }
    auto& content = window->getContent();
    if (! notices.empty())
        content.getBar().setStatus (notices.back().text + (notices.back().ticksLeft < 0 ? " (click to dismiss)" : ""), true);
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

Editor* StandaloneApp::getEditor() const
{
    return dynamic_cast<Editor*> (window->getContent().getEditor());
}

bool StandaloneApp::openFile (const juce::String& path)
{
    juce::String error;
    auto reader = Programme::openFile (path, error);
    // The plug-in's buses, and so its meters, are mono or stereo.
    if (reader != nullptr && reader->numChannels > 2)
    {
        error = "cannot play " + quoted (path) + ": it has " + juce::String (reader->numChannels) + " channels (" + reader->layout.name
            + "); the meters show mono and stereo, and velmora-cli measure measures it";
        reader = nullptr;
    }
    if (reader == nullptr)
    {
        showNotice (error);
        return false;
    }
    stopAnalysis();
    file = OpenFile { path, reader->name, reader->sampleRate, reader->numChannels, reader->expectedLength };
    auto newPlayer = std::make_unique<FilePlayer> (std::move (reader));
    engine->useFile (*newPlayer);
    player = std::move (newPlayer); // the engine has let go of the previous one
    settings.lastFolder = juce::File::getCurrentWorkingDirectory().getChildFile (path).getParentDirectory().getFullPathName();
    window->getContent().getBar().showTransport (true, file->length > 0 ? (double)file->length / file->sampleRate : 0.0);
    startAnalysis();
    return true;
}

void StandaloneApp::analyseAgain()
{
    // Written anew under the same name (a mix exported again), it may hold other channels, another rate or
    // length, or no longer be measurable: it is opened as any file is.
    if (file && ! openFile (file->path))
        backToLiveInput();
}

void StandaloneApp::chooseFile()
{
    const auto start = juce::File::isAbsolutePath (settings.lastFolder) ? juce::File (settings.lastFolder)
                                                                        : juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    fileChooser = std::make_unique<juce::FileChooser> ("Open an audio file to measure", start, audioFilePatterns);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, [this] (const juce::FileChooser& chooser)
        {
        if (chooser.getResult() != juce::File())
            openFile (chooser.getResult().getFullPathName()); });
}

void StandaloneApp::showFileMenu (juce::Component& button)
{
    const auto transport = engine->getTransport();
    const auto canPlay = file && engine->getDeviceSampleRate() > 0.0;
    const auto item = [] (int id, const juce::String& text, bool enabled, const juce::String& keys)
    {
        juce::PopupMenu::Item entry (text);
        entry.itemID = id;
        entry.isEnabled = enabled;
        entry.shortcutKeyDescription = keys;
        return entry;
    };
    juce::PopupMenu menu;
    menu.addItem (item (openItem, "Open audio file...", true, "Ctrl+O"));
    menu.addItem (item (analyseItem, "Analyse at full speed", file.has_value() && transport != AudioEngine::Transport::analysing, {}));
    menu.addItem (item (playItem, transport == AudioEngine::Transport::playing ? "Pause" : "Play in real time", canPlay, "Space"));
    menu.addItem (item (liveItem, "Back to live input", file.has_value(), {}));
    menu.addSeparator();
    menu.addItem (item (audioSettingsItem, "Audio settings...", true, {}));
    menu.addSeparator();
    menu.addItem (item (quitItem, "Quit", true, "Ctrl+Q"));
    fileMenuShown = true;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button), [this] (int id)
        {
        fileMenuShown = false;
        switch (id)
        {
            case openItem: chooseFile(); break;
            case analyseItem: analyseAgain(); break;
            case playItem: playOrPause(); break;
            case liveItem: backToLiveInput(); break;
            case audioSettingsItem: showAudioSettings(); break;
            case quitItem: systemRequestedQuit(); break;
            default: break;
        } });
}

void StandaloneApp::startAnalysis()
{
    stopAnalysis();
    auto* editor = getEditor();
    // As if the file had played from a fresh start: nothing of what the panels showed before stays.
    for (const auto& panel : editor->getPanels())
    {
        panel->clearHistory();
        panel->resetMeasurement();
    }
    fileWarnings.clear();
    analysedToTheEnd = false;
    analysis = std::make_unique<AudioEngine::Analysis> (*engine, Editor::refreshHz, [editor] (float seconds)
        { editor->tick (seconds); });
    playFromStart = true;
    startTimer (analysisTimer, analysisPauseMs);
}

void StandaloneApp::stopAnalysis()
{
    stopTimer (analysisTimer);
    analysis = nullptr;
}

void StandaloneApp::analyseSlice()
{
    // Input that came during the last slice, before the next one.
    dispatchWaitingDisplayEvents();
    if (analysis == nullptr)
    {
        stopTimer (analysisTimer);
        return;
    }
    if (! analysis->analyseSome (analysisSliceMs))
    {
        updateTransport();
        startTimer (analysisTimer, analysisPauseMs);
        return;
    }
    fileWarnings = analysis->warnings().replace ("\n", "; ");
    // What the file really holds: its header may have announced more, or nothing.
    file->length = analysis->samplesDone();
    window->getContent().getBar().showTransport (true, (double)file->length / file->sampleRate);
    stopAnalysis();
    analysedToTheEnd = true;
    updateTransport();
    updateStatus();
}

void StandaloneApp::playOrPause()
{
    if (! file)
        return;
    if (engine->getTransport() == AudioEngine::Transport::playing)
    {
        engine->setPlaying (false);
        return;
    }
    if (engine->getDeviceSampleRate() <= 0.0)
        return;
    stopAnalysis();
    const auto atEnd = file->length > 0 && engine->getFilePosition() >= file->length;
    if (playFromStart || atEnd)
        engine->seek (0);
    playFromStart = false;
    analysedToTheEnd = false;
    fileWarnings.clear();
    engine->setPlaying (true);
    updateTransport();
}

void StandaloneApp::seekTo (double seconds)
{
    if (! file || engine->getTransport() == AudioEngine::Transport::analysing)
        return;
    engine->seek ((juce::int64)std::llround (juce::jmax (0.0, seconds) * file->sampleRate));
    playFromStart = false;
    analysedToTheEnd = false;
    updateTransport();
}

void StandaloneApp::backToLiveInput()
{
    stopAnalysis();
    engine->useLiveInput();
    player = nullptr;
    file.reset();
    fileWarnings.clear();
    playFromStart = false;
    analysedToTheEnd = false;
    window->getContent().getBar().showTransport (false, 0.0);
    updateStatus();
}

bool StandaloneApp::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey)
        playOrPause();
    else if (key == juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0))
        chooseFile();
    else if (key == juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0))
        systemRequestedQuit();
    else
        return false;
    return true;
}

void StandaloneApp::updateTransport()
{
    if (! file)
        return;
    const auto transport = engine->getTransport();
    window->getContent().getBar().setTransport (transport == AudioEngine::Transport::playing, engine->getDeviceSampleRate() > 0.0,
        (double)engine->getFilePosition() / file->sampleRate);
}

void StandaloneApp::saveAll (bool quitting)
{
    const auto arrangementError = arrangement->saveFrom (*processor);

    if (window != nullptr)
        settings.windowState = window->getWindowStateAsString();
    settings.monitoring = engine->isMonitoring();
    if (auto chosen = deviceManager->createStateXml())
        settings.deviceSetup = std::move (chosen);
    if (auto* jack = deviceManager->getJackType())
        settings.jack = jack->getConnections (quitting);
    const auto settingsError = settingsFile->write (settings.toText());

    if (! quitting)
    {
        // Said once while the same failure goes on, so it stays until the user has seen it.
        showNotice (arrangementError, true);
        showNotice (settingsError, true);
        return;
    }
    // The window is gone by the time anyone could read it: what is lost is said on stderr.
    for (const ConfigFile* config : { &arrangement->getConfigFile(), static_cast<const ConfigFile*> (settingsFile.get()) })
        if (config->getWriteError().isNotEmpty())
            std::fprintf (stderr, "velmora: %s\n", config->getWriteError().toRawUTF8());
}

void StandaloneApp::writeReadings() const
{
    const auto& meter = processor->getLoudness();
    auto* readings = new juce::DynamicObject();
    auto* device = deviceManager->getCurrentAudioDevice();
    readings->setProperty ("deviceType", device != nullptr ? device->getTypeName() : juce::String());
    readings->setProperty ("device", device != nullptr ? device->getName() : juce::String());
    readings->setProperty ("jackClient", deviceManager->getJackType()->getClientName());
    readings->setProperty ("inputChannels", device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0);
    readings->setProperty ("sampleRate", processor->getPreparedSampleRate());
    readings->setProperty ("monitoring", engine->isMonitoring());
    readings->setProperty ("momentaryLufs", numberOrNull (meter.momentaryLufs.load()));
    readings->setProperty ("shortTermLufs", numberOrNull (meter.shortTermLufs.load()));
    readings->setProperty ("integratedLufs", numberOrNull (integratedLoudness (meter)));
    readings->setProperty ("loudnessRangeLu", numberOrNull (loudnessRange (meter)));
    const auto peak = processor->getTruePeakMax();
    readings->setProperty ("truePeakDbtp", numberOrNull (peak > 0.0f ? 20.0 * std::log10 ((double)peak) : -INFINITY));
    static constexpr const char* transportNames[] = { "live", "paused", "playing", "analysing" };
    readings->setProperty ("transport", transportNames[(int)engine->getTransport()]);
    readings->setProperty ("file", file ? file->path : juce::String());
    readings->setProperty ("positionSeconds", file ? (double)engine->getFilePosition() / file->sampleRate : 0.0);
    readings->setProperty ("analysed", analysedToTheEnd);
    readings->setProperty ("warnings", fileWarnings);
    readings->setProperty ("ticks", ticks);
    readings->setProperty ("fileMenu", fileMenuShown);
    auto* connections = new juce::DynamicObject(); // as last saved
    for (const auto& [port, peers] : settings.jack.byPort)
        connections->setProperty (port, juce::Array<juce::var> (peers.strings.begin(), peers.size()));
    readings->setProperty ("jackConnections", juce::var (connections));
    readings->setProperty ("status", window->getContent().getBar().getStatus());
    readings->setProperty ("notice", window->getContent().getNotice().getText());
    juce::Array<juce::var> shownNotices; // the newest first
    for (auto n = notices.rbegin(); n != notices.rend(); ++n)
        shownNotices.add (n->text);
    readings->setProperty ("notices", shownNotices);
    if (auto* peer = window->getPeer())
        readings->setProperty ("windowId", juce::String ((juce::pointer_sized_uint)peer->getNativeHandle()));
    const auto bounds = window->getScreenBounds();
    readings->setProperty ("window", juce::Array<juce::var> { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() });
    // Replaced by a rename, so a reader never sees half of it.
    juce::File (readingsFile).replaceWithText (juce::JSON::toString (juce::var (readings), true));
}
} // namespace velmora::app

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new velmora::app::StandaloneApp();
}
