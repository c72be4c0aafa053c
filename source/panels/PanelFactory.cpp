#include "panels/PanelFactory.h"

namespace velmora
{
namespace
{
    /** A meter whose content is not drawn yet: the frame, title, menu and mouse rules of its type. */
    class FramePanel final : public Panel
    {
    public:
        using Panel::Panel;

        void paintContent (juce::Graphics&, juce::Rectangle<float>) override { }
    };
} // namespace

std::unique_ptr<Panel> createPanel (PanelContext& context, juce::ValueTree node)
{
    return std::make_unique<FramePanel> (context, std::move (node));
}
} // namespace velmora
