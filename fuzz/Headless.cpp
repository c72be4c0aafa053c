// The sanitiser builds link the processor without its window, which they never open: this answers the one link
// from the processor to it (plugin/PluginEntry.cpp answers it in the plug-in).
#include "processor/Processor.h"

juce::AudioProcessorEditor* velmora::Processor::createEditor()
{
    return nullptr;
}
