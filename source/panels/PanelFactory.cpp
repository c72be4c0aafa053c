#include "panels/PanelFactory.h"

#include "panels/HistoryPanel.h"
#include "panels/LevelsPanel.h"
#include "panels/LoudnessPanel.h"
#include "panels/OscilloscopePanel.h"
#include "panels/SpectrogramPanel.h"
#include "panels/SpectrumPanel.h"
#include "panels/StereoPanel.h"
#include "panels/WaveformPanel.h"
#include "processor/StateTree.h"

namespace velmora
{
std::unique_ptr<Panel> createPanel (PanelContext& context, juce::ValueTree node)
{
    // A node without a type is a Loudness panel; an unknown type a Levels panel.
    switch ((PanelType)(int)node.getProperty (ids::type))
    {
    case PanelType::loudness:
        return std::make_unique<LoudnessPanel> (context, std::move (node));
    case PanelType::history:
        return std::make_unique<HistoryPanel> (context, std::move (node));
    case PanelType::spectrum:
        return std::make_unique<SpectrumPanel> (context, std::move (node));
    case PanelType::spectrogram:
        return std::make_unique<SpectrogramPanel> (context, std::move (node));
    case PanelType::stereo:
        return std::make_unique<StereoPanel> (context, std::move (node));
    case PanelType::waveform:
        return std::make_unique<WaveformPanel> (context, std::move (node));
    case PanelType::oscilloscope:
        return std::make_unique<OscilloscopePanel> (context, std::move (node));
    case PanelType::levels:
        break;
    }
    return std::make_unique<LevelsPanel> (context, std::move (node));
}
} // namespace velmora
