#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace velmora::app
{
/**
    The audio settings: the framework's device chooser (type, device, ports, rate, buffer) under a switch that sends
    what is metered to the output, with a warning about feedback while it is on. Message thread.
*/
class AudioSettingsPanel final : public juce::Component
{
public:
    AudioSettingsPanel (juce::AudioDeviceManager& deviceManager, bool monitoring, std::function<void (bool)> onMonitoringChanged);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void childBoundsChanged (juce::Component* child) override;
    void updateSize();

    juce::ToggleButton monitorButton { "Monitor: play what is metered on the output" };
    juce::Label warning;
    juce::AudioDeviceSelectorComponent selector;
    std::function<void (bool)> monitoringChanged;
    bool updating = false;
};
} // namespace velmora::app
