#pragma once

#include "processor/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora::app
{
/** The app's strip under the meters: its buttons and one line saying what is being metered. Message thread. */
class AppBar final : public juce::Component
{
public:
    static constexpr int height = 30; // as tall as the editor's header

    AppBar();

    /** The line at the right of the buttons; a warning is drawn in the warning colour. */
    void setStatus (const juce::String& text, bool warning);
    const juce::String& getStatus() const noexcept { return status; }

    /** The "AUDIO" button's click. */
    std::function<void()> onAudioSettings;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::TextButton audioButton { "AUDIO" };
    juce::String status;
    bool statusIsWarning = false;
    juce::Rectangle<int> statusArea;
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
                          private juce::ComponentListener
{
public:
    explicit MainContent (Processor& processorToShow);
    ~MainContent() override;

    AppBar& getBar() noexcept { return bar; }
    NoInputNotice& getNotice() noexcept { return notice; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    void resized() override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    Processor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    AppBar bar;
    NoInputNotice notice;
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
