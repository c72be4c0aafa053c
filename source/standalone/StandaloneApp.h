#pragma once

#include "processor/Processor.h"
#include "standalone/AudioEngine.h"
#include "standalone/ConfigFiles.h"
#include "standalone/JackDeviceType.h"
#include "standalone/MainWindow.h"
#include "theme/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::app
{
/**
    The app: one processor and its editor on the audio device's input, with the arrangement, the window's place,
    the device and the JACK connections kept in the user's configuration folder. Everything is saved within a
    second of a change and when the app quits, by its window's close button, the window manager's, or the session
    ending (SIGTERM, SIGHUP). Message thread.
*/
class StandaloneApp final : public juce::JUCEApplication,
                            private juce::Timer,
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
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void openDevice();
    void showAudioSettings();
    /** Shows a problem in the bar for a while; an empty text changes nothing. */
    void showNotice (const juce::String& text);
    /** The bar's line about the input; nothingToMeter is set when no input can be metered. */
    juce::String describeInput (bool& nothingToMeter) const;
    void updateStatus();
    void saveAll();
    /** The readings and what the window shows, as JSON, for the tests that drive the app from outside. */
    void writeReadings() const;

    std::unique_ptr<theme::LookAndFeel> lookAndFeel;
    juce::File settingsFile;
    AppSettings settings;
    juce::String settingsWritten;
    std::unique_ptr<Processor> processor;
    std::unique_ptr<ArrangementFile> arrangement;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<DeviceManager> deviceManager;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<juce::DialogWindow> settingsDialog;
    juce::String notice;
    int noticeTicks = 0;
    int ticks = 0;
    juce::String readingsFile;
};
} // namespace velmora::app
