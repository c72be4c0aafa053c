// The plug-in's entry points: the one place where the processor meets its window, so that dsp/ and processor/
// build without any of the editor, the panels, the renderer or the theme.
#include "editor/Editor.h"
#include "processor/Processor.h"

juce::AudioProcessorEditor* velmora::Processor::createEditor()
{
    return new Editor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new velmora::Processor();
}
