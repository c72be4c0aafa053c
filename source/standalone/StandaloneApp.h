#pragma once

#include "processor/Processor.h"
#include "standalone/AudioEngine.h"
#include "standalone/ConfigFiles.h"
#include "standalone/JackDeviceType.h"
#include "standalone/MainWindow.h"
#include "theme/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace velmora
{
class Editor;
}

namespace velmora::app
{
/** What the command line asks for: `velmora [FILE]`, --help or --version. */
struct LaunchArguments
{
    /** The file to open at the start as typed, or empty for live input. */
    juce::String file;
    /** Why the arguments are refused, or empty. */
    juce::String problem;
    bool help = false, version = false;
};

/** Reads the arguments after the program's name. */
LaunchArguments parseLaunchArguments (const juce::StringArray& arguments);

/** The command line's usage, for --help and refused arguments. */
constexpr const char* usageText = "usage: velmora [FILE]\n"
                                  "Meters the audio input (JACK when a server runs, else ALSA), or FILE: it is analysed at\n"
                                  "full speed at once, and can then be played through the meters in real time.\n";

/**
    The app: one processor and its editor on the audio device's input, with the arrangement, the window's place,
    the device and the JACK connections kept in the user's configuration folder. Everything is saved within a
    second of a change and when the app quits, by its window's close button, the window manager's, or the session
    ending (SIGTERM, SIGHUP). Message thread.
*/
class StandaloneApp final : public juce::JUCEApplication,
                            private juce::MultiTimer,
                            private juce::ChangeListener
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override { }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    void timerCallback (int timerId) override;
    void tick();
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void openDevice();
    void showAudioSettings();

    /** Opens a file (a path as typed, relative to the working folder) and analyses it; false, with the reason in
        the bar, when it cannot be measured, which leaves what was open as it was. */
    bool openFile (const juce::String& path);
    /** Opens the open file again as it is now on disk (it may have been written anew) and analyses it; one that
        can no longer be measured is closed, back to live input. */
    void analyseAgain();
    void chooseFile();
    void showFileMenu (juce::Component& button);
    /** Analyses the open file at full speed from its start, in slices on a timer, between which the window draws
        and input is handled. */
    void startAnalysis();
    void analyseSlice();
    void stopAnalysis();
    void playOrPause();
    void seekTo (double seconds);
    void backToLiveInput();
    bool keyPressed (const juce::KeyPress& key);
    void updateTransport();
    Editor* getEditor() const;
    /** Shows a problem in the bar, for 30 s or, lasting, until the user clicks it away; an earlier one that is
        still to be seen comes back after it. An empty text changes nothing. */
    void showNotice (const juce::String& text, bool lasting = false);
    void dismissNotice();
    /** The bar's line about the input; nothingToMeter is set when no input can be metered. */
    juce::String describeInput (bool& nothingToMeter) const;
    void updateStatus();
    /** Saves what changed; quitting takes a JACK disconnection that just happened as the user's. */
    void saveAll (bool quitting);
    /** The readings and what the window shows, as JSON, for the tests that drive the app from outside. */
    void writeReadings() const;

    std::unique_ptr<theme::LookAndFeel> lookAndFeel;
    std::unique_ptr<ConfigFile> settingsFile;
    AppSettings settings;
    std::unique_ptr<Processor> processor;
    std::unique_ptr<ArrangementFile> arrangement;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<DeviceManager> deviceManager;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<juce::DialogWindow> settingsDialog;
    std::unique_ptr<juce::FileChooser> fileChooser;

    /** The open file: its path as typed, what it holds, the player for real time, and an analysis under way. */
    struct OpenFile
    {
        juce::String path, name;
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::int64 length = 0;
    };
    std::optional<OpenFile> file;
    std::unique_ptr<FilePlayer> player;
    std::unique_ptr<AudioEngine::Analysis> analysis;
    /** Set after an analysis: the next play starts the file again, as the player still stands at its start. */
    bool playFromStart = false;
    /** Whether the meters show the whole file, analysed to its end. */
    bool analysedToTheEnd = false;
    juce::String fileWarnings;
    bool fileMenuShown = false;
    struct Notice
    {
        juce::String text;
        int ticksLeft; // below 0: until dismissed
    };
    std::vector<Notice> notices; // the newest last
    int ticks = 0;
    juce::String readingsFile;
};
} // namespace velmora::app
