#include "standalone/AudioSettingsPanel.h"

#include "theme/Fonts.h"
#include "theme/Palettes.h"

namespace velmora::app
{
namespace
{
    constexpr int panelWidth = 520;
    constexpr int margin = 12;
    constexpr int rowHeight = 26;
    constexpr int warningHeight = 34;
    constexpr int maxChannels = 2; // the meters are stereo
} // namespace

AudioSettingsPanel::AudioSettingsPanel (juce::AudioDeviceManager& deviceManager, bool monitoring, std::function<void (bool)> onMonitoringChanged)
    : selector (deviceManager, 0, maxChannels, 0, maxChannels, false, false, true, false)
    , monitoringChanged (std::move (onMonitoringChanged))
{
    setOpaque (true);
    monitorButton.setToggleState (monitoring, juce::dontSendNotification);
    monitorButton.onClick = [this]
    {
        const auto on = monitorButton.getToggleState();
        warning.setVisible (on);
        updateSize();
        if (monitoringChanged)
            monitoringChanged (on);
    };
    warning.setText ("The output now carries the input. With a microphone near speakers, or the output connected back "
                     "to the input, this feeds back.",
        juce::dontSendNotification);
    warning.setFont (theme::uiFont (12.5f));
    warning.setColour (juce::Label::textColourId, theme::warningRed);
    warning.setJustificationType (juce::Justification::topLeft);
    warning.setMinimumHorizontalScale (1.0f);
    warning.setVisible (monitoring);

    addAndMakeVisible (monitorButton);
    addChildComponent (warning);
    addAndMakeVisible (selector);
    setSize (panelWidth, 400);
    updateSize();
}

void AudioSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::windowBackground);
}

void AudioSettingsPanel::resized()
{
    auto area = getLocalBounds().reduced (margin, 0);
    area.removeFromTop (margin);
    monitorButton.setBounds (area.removeFromTop (rowHeight));
    if (warning.isVisible())
        warning.setBounds (area.removeFromTop (warningHeight));
    area.removeFromTop (margin / 2);
    selector.setBounds (area.getX(), area.getY(), area.getWidth(), selector.getHeight());
}

void AudioSettingsPanel::childBoundsChanged (juce::Component* child)
{
    // The chooser grows and shrinks with the device's options.
    if (child == &selector)
        updateSize();
}

void AudioSettingsPanel::updateSize()
{
    if (updating)
        return;
    const juce::ScopedValueSetter<bool> guard (updating, true);
    const auto top = margin + rowHeight + (warning.isVisible() ? warningHeight : 0) + margin / 2;
    setSize (panelWidth, top + selector.getHeight() + margin);
    resized();
}
} // namespace velmora::app
