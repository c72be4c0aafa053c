#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::test
{
/** A graphics context that draws nothing and allocates nothing, so that counting allocations around a paint through
    it counts only the caller's own, not the renderer's. */
class NullGraphicsContext final : public juce::LowLevelGraphicsContext
{
public:
    explicit NullGraphicsContext (float scaleToReport = 1.0f)
        : scale (scaleToReport)
    {
    }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override { }
    void addTransform (const juce::AffineTransform&) override { }
    float getPhysicalPixelScaleFactor() override { return scale; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override { }
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override { }
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override { }
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return { 0, 0, 100000, 100000 }; }
    bool isClipEmpty() const override { return false; }
    void saveState() override { }
    void restoreState() override { }
    void beginTransparencyLayer (float) override { }
    void endTransparencyLayer() override { }
    void setFill (const juce::FillType&) override { }
    void setOpacity (float) override { }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override { }
    void fillRect (const juce::Rectangle<int>&, bool) override { }
    void fillRect (const juce::Rectangle<float>&) override { }
    void fillRectList (const juce::RectangleList<float>&) override { }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override { }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { }
    void drawLine (const juce::Line<float>&) override { }
    void setFont (const juce::Font& newFont) override { font = newFont; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int, const juce::AffineTransform&) override { }

private:
    float scale;
    juce::Font font;
};
} // namespace velmora::test
