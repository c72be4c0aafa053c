#include "standalone/MainWindow.h"

#include "processor/StateTree.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

namespace velmora::app
{
namespace
{
    constexpr int barButtonWidth = 64;
    constexpr float statusFontPx = 12.5f;
    constexpr float noticeFontPx = 14.0f;
    constexpr float noticeOpacity = 0.88f; // the meters show through faintly: the layout is still there
} // namespace

AppBar::AppBar()
{
    setOpaque (true);
    audioButton.onClick = [this]
    {
        if (onAudioSettings)
            onAudioSettings();
    };
    addAndMakeVisible (audioButton);
}

void AppBar::setStatus (const juce::String& text, bool warning)
{
    if (text == status && warning == statusIsWarning)
        return;
    status = text;
    statusIsWarning = warning;
    repaint (statusArea);
}

void AppBar::paint (juce::Graphics& g)
{
    // The editor's background ends in this colour at its bottom edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff15181b), 0.0f, 0.0f, juce::Colour (0xff0f1114), 0.0f, (float)getHeight(), false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (0, 0, getWidth(), 1);

    g.setFont (theme::uiFont (statusFontPx));
    g.setColour (statusIsWarning ? theme::warningRed : theme::textSecondary);
    g.drawText (status, statusArea, juce::Justification::centredLeft, true);
}

void AppBar::resized()
{
    auto strip = getLocalBounds().reduced (6, 5);
    audioButton.setBounds (strip.removeFromRight (barButtonWidth));
    strip.removeFromRight (10);
    statusArea = strip.withTrimmedLeft (4);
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
    constexpr int editorHeaderPx = 30;
    notice.setBounds (area.withTrimmedTop (editorHeaderPx));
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
