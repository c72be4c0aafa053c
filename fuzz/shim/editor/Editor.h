#pragma once

#include "processor/Processor.h"

namespace velmora
{
/** Stands in for the plug-in window in the sanitiser builds, which never open one, so that they compile the
    processor without the editor, the panels and the theme. */
class Editor : public juce::AudioProcessorEditor
{
public:
    explicit Editor (Processor& processorToShow)
        : juce::AudioProcessorEditor (processorToShow)
    {
    }

    void paint (juce::Graphics&) override { }
};
} // namespace velmora
