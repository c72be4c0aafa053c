#include "standalone/MainWindow.h"

#include "processor/StateTree.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <cmath>

namespace velmora::app
{
namespace
{
    constexpr int audioButtonWidth = 64;
    constexpr int fileButtonWidth = 52;
    constexpr int playButtonWidth = 60;
    constexpr int minSliderWidth = 100;
    constexpr int maxSliderWidth = 420;
    constexpr int timeWidth = 112; // "12:34.5 / 12:34.5" in numberFont 12
    constexpr float timeFontPx = 12.0f;
    constexpr float statusFontPx = 12.5f;
    constexpr float noticeFontPx = 14.0f;
    constexpr float noticeOpacity = 0.88f; // the meters show through faintly: the layout is still there
} // namespace

AppBar::AppBar()
{
    setOpaque (true);
    for (auto* button : { &fileButton, &playButton, &audioButton })
    {
        // The window's keys (space plays and pauses) stay with the window.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }
    fileButton.onClick = [this]
    {
        if (onFileMenu)
            onFileMenu (fileButton);
    };
    playButton.onClick = [this]
    {
        if (onPlayPause)
            onPlayPause();
    };
    audioButton.onClick = [this]
    {
        if (onAudioSettings)
            onAudioSettings();
    };

    positionSlider.setWantsKeyboardFocus (false);
    positionSlider.setColour (juce::Slider::backgroundColourId, theme::fieldBackground);
    positionSlider.setColour (juce::Slider::trackColourId, theme::accent);
    positionSlider.setColour (juce::Slider::thumbColourId, theme::accentBright);
    positionSlider.setRange (0.0, 1.0);
    positionSlider.onValueChange = [this]
    {
        if (positionSlider.isMouseButtonDown())
            showTime (positionSlider.getValue());
    };
    // A click on the bar is a drag that ends where it started.
    positionSlider.onDragEnd = [this]
    {
        if (onSeek)
            onSeek (positionSlider.getValue());
    };
    addChildComponent (playButton);
    addChildComponent (positionSlider);
}

void AppBar::setStatus (const juce::String& text, bool warning)
{
    if (text == status && warning == statusIsWarning)
        return;
    status = text;
    statusIsWarning = warning;
    repaint (statusArea);
}

void AppBar::showTransport (bool shown, double lengthSeconds)
{
    transportShown = shown;
    length = juce::jmax (0.0, lengthSeconds);
    playButton.setVisible (shown);
    positionSlider.setVisible (shown);
    positionSlider.setRange (0.0, juce::jmax (length, 0.001), 0.0);
    resized();
    repaint();
}

void AppBar::setTransport (bool playing, bool canPlay, double positionSeconds)
{
    playButton.setButtonText (playing ? "PAUSE" : "PLAY");
    playButton.setEnabled (playing || canPlay);
    if (! positionSlider.isMouseButtonDown())
        positionSlider.setValue (positionSeconds, juce::dontSendNotification);
    showTime (positionSlider.isMouseButtonDown() ? positionSlider.getValue() : positionSeconds);
}

void AppBar::showTime (double positionSeconds)
{
    const auto text = formatTime (positionSeconds) + " / " + (length > 0.0 ? formatTime (length) : juce::String ("?"));
    if (text != timeText)
    {
        timeText = text;
        repaint (timeArea);
    }
}

juce::String AppBar::formatTime (double seconds)
{
    const auto tenths = (juce::int64)std::floor (juce::jmax (0.0, seconds) * 10.0);
    const auto minutes = tenths / 600;
    return juce::String (minutes) + ":" + juce::String ((tenths / 10) % 60).paddedLeft ('0', 2) + "." + juce::String (tenths % 10);
}

void AppBar::paint (juce::Graphics& g)
{
    // The editor's background ends in this colour at its bottom edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff15181b), 0.0f, 0.0f, juce::Colour (0xff0f1114), 0.0f, (float)getHeight(), false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (0, 0, getWidth(), 1);

    if (transportShown)
    {
        g.setFont (theme::numberFont (timeFontPx));
        g.setColour (theme::textPrimary);
        g.drawText (timeText, timeArea, juce::Justification::centredLeft, false);
    }
    g.setFont (theme::uiFont (statusFontPx));
    g.setColour (statusIsWarning ? theme::warningRed : theme::textSecondary);
    g.drawText (status, statusArea, juce::Justification::centredLeft, true);
}

void AppBar::resized()
{
    constexpr int gap = 8;
    auto strip = getLocalBounds().reduced (6, 5);
    audioButton.setBounds (strip.removeFromRight (audioButtonWidth));
    strip.removeFromRight (gap);
    fileButton.setBounds (strip.removeFromLeft (fileButtonWidth));
    strip.removeFromLeft (gap);
    if (transportShown)
    {
        playButton.setBounds (strip.removeFromLeft (playButtonWidth));
        strip.removeFromLeft (gap);
        positionSlider.setBounds (strip.removeFromLeft (juce::jlimit (minSliderWidth, maxSliderWidth, strip.getWidth() / 3)));
        strip.removeFromLeft (gap);
        timeArea = strip.removeFromLeft (timeWidth);
        strip.removeFromLeft (gap);
    }
    statusArea = strip;
}

void AppBar::mouseUp (const juce::MouseEvent& event)
{
    if (statusArea.contains (event.getPosition()) && onStatusClicked)
        onStatusClicked();
}

NoInputNotice::NoInputNotice()
{
    setInterceptsMouseClicks (false, false);
}

void NoInputNotice::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    setVisible (text.isNotEmpty());
    repaint();
}

void NoInputNotice::paint (juce::Graphics& g)
{
    g.fillAll (theme::windowBackground.withAlpha (noticeOpacity));
    g.setFont (theme::uiFont (noticeFontPx, true));
    g.setColour (theme::textPrimary);
    g.drawText (text, getLocalBounds().reduced (12, 0), juce::Justification::centred, true);
}

MainContent::MainContent (Processor& processorToShow)
    : processor (processorToShow)
    , editor (processor.createEditorIfNeeded())
{
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*editor);
    addAndMakeVisible (bar);
    addChildComponent (notice);
    editor->addComponentListener (this);
    setSize (editor->getWidth(), editor->getHeight() + AppBar::height);
}

MainContent::~MainContent()
{
    editor->removeComponentListener (this);
    processor.editorBeingDeleted (editor.get());
    editor = nullptr;
}

void MainContent::resized()
{
    auto area = getLocalBounds();
    bar.setBounds (area.removeFromBottom (AppBar::height));
    editor->setBounds (area);
    // The editor's header stays usable: a panel can still be added while nothing is metered.
    notice.setBounds (area.withTrimmedTop (WindowCompositor::headerHeightPx));
}

void MainContent::paintOverChildren (juce::Graphics& g)
{
    if (! dragOver)
        return;
    g.setColour (theme::accent.withAlpha (0.9f));
    g.drawRect (getLocalBounds(), 3);
}

bool MainContent::keyPressed (const juce::KeyPress& key)
{
    return onKey != nullptr && onKey (key);
}

bool MainContent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();
}

void MainContent::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void MainContent::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void MainContent::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    repaint();
    if (onFilesDropped)
        onFilesDropped (files);
}

void MainContent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The editor sized itself (a restored arrangement): the window follows.
    if (wasResized)
        setSize (editor->getWidth(), editor->getHeight() + AppBar::height);
}

MainWindow::MainWindow (const juce::String& title, Processor& processor)
    : juce::DocumentWindow (title, theme::windowBackground, juce::DocumentWindow::allButtons)
    , content (processor)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (minWindowWidth, minWindowHeight + AppBar::height, maxWindowWidth, maxWindowHeight + AppBar::height);
    setContentNonOwned (&content, true);
    centreWithSize (getWidth(), getHeight());
}

MainWindow::~MainWindow()
{
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::getInstance()->systemRequestedQuit();
}
} // namespace velmora::app
