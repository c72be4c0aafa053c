// The window's own picture under its panels, painted without an editor.
#include "editor/WindowCompositor.h"

#include "processor/StateTree.h"
#include "support/PanelTestSupport.h"
#include "support/Pictures.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
    struct Window
    {
        Window()
        {
            for (const auto& bounds : { juce::Rectangle<int> (6, 36, 300, 180), juce::Rectangle<int> (312, 36, 200, 180) })
            {
                panels.push_back (std::make_unique<test::RecordingPanel> (context, makePanelNode (PanelType::levels, 1.0)));
                panels.back()->setBounds (bounds);
            }
        }

        juce::Image paint (float scale, float ringLevel, int palette = 0)
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (size.getWidth() * scale), juce::roundToInt (size.getHeight() * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            compositor.paint (g, size, palette, panels, ringLevel);
            return image;
        }

        const juce::Rectangle<int> size { 0, 0, 520, 222 };
        PanelContext context;
        WindowCompositor::Panels panels;
        WindowCompositor compositor;
    };
} // namespace

TEST (WindowCompositor, DrawsThePanelsFramesAtWholeScalesAndLeavesThemToThePanelsOtherwise)
{
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        Window window;
        const auto image = window.paint (scale, 0.0f);
        const auto whole = scale == std::floor (scale);
        for (const auto& panel : window.panels)
        {
            EXPECT_EQ (panel->isFrameDrawnByParent(), whole);
            // The middle of a panel's body: its frame's colour where the window draws it, the background's otherwise.
            const auto centre = panel->getBounds().getCentre();
            const auto framePixel = panel->getFrameImage (scale).getPixelAt ((int)((float)(centre.x - panel->getX()) * scale), (int)((float)(centre.y - panel->getY()) * scale));
            const auto shown = image.getPixelAt ((int)((float)centre.x * scale), (int)((float)centre.y * scale));
            EXPECT_EQ (shown == framePixel, whole) << shown.toDisplayString (true) << " " << framePixel.toDisplayString (true);
        }
    }
}

TEST (WindowCompositor, TheGlowRingsChangeOnlyTheBandsAroundThePanels)
{
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        Window window;
        const auto dark = window.paint (scale, 0.0f);
        const auto glowing = window.paint (scale, 1.0f);
        juce::RectangleList<int> bands;
        for (const auto& panel : window.panels)
            for (const auto& strip : WindowCompositor::glowStripsAround (panel->getBounds()))
                bands.add ((strip.toFloat() * scale).getSmallestIntegerContainer());
        int inside = 0, outside = 0;
        for (int y = 0; y < dark.getHeight(); ++y)
            for (int x = 0; x < dark.getWidth(); ++x)
                if (dark.getPixelAt (x, y) != glowing.getPixelAt (x, y))
                    ++(bands.containsPoint ({ x, y }) ? inside : outside);
        EXPECT_GT (inside, 100) << "the rings show";
        EXPECT_EQ (outside, 0);
        EXPECT_EQ (test::differingPixels (window.paint (scale, 0.0f), dark), 0) << "and go again";
    }
}

TEST (WindowCompositor, FollowsThePalette)
{
    Window window;
    const auto before = window.paint (1.0f, 0.0f, 0);
    EXPECT_GT (test::differingPixels (window.paint (1.0f, 0.0f, 6), before), 1000) << "the background's glow and the frames";
    EXPECT_EQ (test::differingPixels (window.paint (1.0f, 0.0f, 0), before), 0);
}
} // namespace velmora
