#pragma once

#include "editor/WindowCompositor.h"
#include "processor/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora::app
{
/** The app's strip under the meters: the file menu, the transport of an open file, one line saying what is being
    metered, and the audio settings. Message thread. */
class AppBar final : public juce::Component
{
public:
    static constexpr int height = WindowCompositor::headerHeightPx; // as tall as the editor's header

    AppBar();

    /** The line beside the buttons; a warning is drawn in the warning colour. */
    void setStatus (const juce::String& text, bool warning);
    const juce::String& getStatus() const noexcept { return status; }

    /** Shows the transport for a file of that many seconds (0 when unknown), or hides it for live input. */
    void showTransport (bool shown, double lengthSeconds);
    /** Where the file stands; the position is not moved while the user drags it. */
    void setTransport (bool playing, bool canPlay, double positionSeconds);

    /** Clicks: the "FILE" button (with the button, to show a menu under it), play or pause, a position chosen by
        the user (seconds), the "AUDIO" button. */
    std::function<void (juce::Component&)> onFileMenu;
    std::function<void()> onPlayPause;
    std::function<void (double)> onSeek;
    std::function<void()> onAudioSettings;
    /** A click on the status line, which dismisses the problem it shows. */
    std::function<void()> onStatusClicked;

    /** "1:23.4": minutes, seconds and tenths. */
    static juce::String formatTime (double seconds);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    /** The position and length text, as at positionSeconds. */
    void showTime (double positionSeconds);

    juce::TextButton fileButton { "FILE" };
    juce::TextButton playButton { "PLAY" };
    juce::Slider positionSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::TextButton audioButton { "AUDIO" };
    juce::String status, timeText;
    bool statusIsWarning = false;
    bool transportShown = false;
    double length = 0.0;
    juce::Rectangle<int> statusArea, timeArea;
};

/** A line across the meters when nothing can be metered, instead of meters that stand still. */
class NoInputNotice final : public juce::Component
{
public:
    NoInputNotice();
    void setText (const juce::String& text);
    const juce::String& getText() const noexcept { return text; }
    void paint (juce::Graphics& g) override;

private:
    juce::String text;
};

/**
    The window's content: the plug-in's own editor, exactly as a host shows it, with the app's bar below. The
    content follows the editor's size (the arrangement stores it), and the editor follows the window's.
*/
class MainContent final : public juce::Component,
                          public juce::FileDragAndDropTarget,
                          private juce::ComponentListener
{
public:
    explicit MainContent (Processor& processorToShow);
    ~MainContent() override;

    AppBar& getBar() noexcept { return bar; }
    NoInputNotice& getNotice() noexcept { return notice; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    /** Files dropped onto the window; keys the window does not use otherwise (true when handled). */
    std::function<void (const juce::StringArray&)> onFilesDropped;
    std::function<bool (const juce::KeyPress&)> onKey;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    Processor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    AppBar bar;
    NoInputNotice notice;
    bool dragOver = false;
};

/** The app's window: a native frame, so the window manager's close button and keys work, around MainContent. */
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& title, Processor& processor);
    ~MainWindow() override;

    MainContent& getContent() noexcept { return content; }

    /** The window manager's close button, or its close key: quits as the app's own command does. */
    void closeButtonPressed() override;

private:
    MainContent content;
};
} // namespace velmora::app
