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
    const int type = node.getProperty (ids::type);
    switch (type)
    {
    case 0: // Loudness
        return std::make_unique<LoudnessPanel> (context, std::move (node));
    case 2: // Loudness history
        return std::make_unique<HistoryPanel> (context, std::move (node));
    case 3: // Spectrum
        return std::make_unique<SpectrumPanel> (context, std::move (node));
    case 4: // Spectrogram
        return std::make_unique<SpectrogramPanel> (context, std::move (node));
    case 5: // Stereo
        return std::make_unique<StereoPanel> (context, std::move (node));
    case 6: // Waveform
        return std::make_unique<WaveformPanel> (context, std::move (node));
    case 7: // Oscilloscope
        return std::make_unique<OscilloscopePanel> (context, std::move (node));
    default: // 1 Levels, and any unknown type
        return std::make_unique<LevelsPanel> (context, std::move (node));
    }
}
} // namespace velmora
