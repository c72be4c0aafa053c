#pragma once

#include "render/ImageBlit.h"
#include "support/AllocationCounter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace velmora::test
{
/**
    A graphics context that draws nothing and allocates nothing after construction, so that allocations counted
    during a paint into it are the painting code's own, not the renderer's. It keeps the transform's scale, which
    is what panels ask of it, and counts what it is asked to draw, so a check does not pass on a paint that drew
    nothing.
*/
class NullGraphicsContext : public juce::LowLevelGraphicsContext
{
public:
    explicit NullGraphicsContext (float scaleToUse = 1.0f, juce::Rectangle<int> boundsToUse = { 0, 0, 4000, 4000 })
        : scale (scaleToUse)
        , bounds (boundsToUse)
    {
        savedScales.reserve (64); // saving state never allocates while measured
    }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override { }
    void addTransform (const juce::AffineTransform& t) override { scale *= std::sqrt (std::abs (t.getDeterminant())); }
    float getPhysicalPixelScaleFactor() override { return scale; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override { }
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override { }
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override { }
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return bounds; }
    bool isClipEmpty() const override { return false; }
    void saveState() override { savedScales.push_back (scale); }
    void restoreState() override
    {
        if (! savedScales.empty())
        {
            scale = savedScales.back();
            savedScales.pop_back();
        }
    }
    void beginTransparencyLayer (float) override { }
    void endTransparencyLayer() override { }
    void setFill (const juce::FillType&) override { }
    void setOpacity (float) override { }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override { }
    void fillRect (const juce::Rectangle<int>&, bool) override { ++fills; }
    void fillRect (const juce::Rectangle<float>&) override { ++fills; }
    void fillRectList (const juce::RectangleList<float>&) override { ++fills; }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override { ++fills; }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { ++fills; }
    void drawLine (const juce::Line<float>&) override { ++fills; }
    void setFont (const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int, const juce::AffineTransform&) override { ++glyphs; }

    /** Shapes, rectangles, lines and images filled so far. */
    int fills = 0;
    /** Glyphs drawn so far. */
    int glyphs = 0;

private:
    float scale;
    juce::Rectangle<int> bounds;
    std::vector<float> savedScales;
    juce::Font font;
};

/** Whether a steady paint at this display scale takes nothing from the heap in this build. Without the renderer's
    fast paths the renderer itself enlarges the density and history pictures at a scale of 2, and allocates for
    every picture it draws. */
inline bool paintsAllocateNothingAt (float scale)
{
    return scale != 2.0f || rendererFastPathsBuilt();
}

/** Operator-new allocations made by painting component once into a NullGraphicsContext at scale. */
inline size_t allocationsOfPaint (juce::Component& component, float scale)
{
    NullGraphicsContext context (scale);
    juce::Graphics g (context);
    ScopedAllocationCounter counter;
    component.paintEntireComponent (g, true);
    return counter.count();
}
} // namespace velmora::test
