#pragma once

#include "processor/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{
/** The plug-in window; for now a plain resizable placeholder. */
class Editor : public juce::AudioProcessorEditor
{
public:
    explicit Editor (Processor& processorToShow);
    ~Editor() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace velmora
