#include "editor/Editor.h"

namespace velmora
{
namespace
{
constexpr int defaultWidth = 1280;
constexpr int defaultHeight = 260;
} // namespace

Editor::Editor (Processor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow)
{
    setResizable (true, true);
    setResizeLimits (420, 130, 3200, 1600);
    setSize (defaultWidth, defaultHeight);
}

Editor::~Editor() = default;

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15181b));
}
} // namespace velmora
