#include "panels/CachedPicture.h"

#include <cmath>

namespace velmora
{
bool CachedPicture::isCurrent (juce::Rectangle<float> area, float scale) const noexcept
{
    return image.isValid() && pictureArea == area && pictureScale == scale;
}

void CachedPicture::allocate (juce::Rectangle<float> area, float scale)
{
    pictureArea = area;
    pictureScale = scale;

    // Whole device pixels from the one containing the area's top-left corner, so the picture sits on the pixel grid.
    const auto originX = std::floor (area.getX() * scale);
    const auto originY = std::floor (area.getY() * scale);
    const auto width = juce::jmax (1, (int)std::ceil (area.getRight() * scale - originX));
    const auto height = juce::jmax (1, (int)std::ceil (area.getBottom() * scale - originY));
    image = juce::Image (juce::Image::ARGB, width, height, true);
    logicalToImage = juce::AffineTransform::scale (scale).translated (-originX, -originY);
    imageToLogical = juce::AffineTransform::translation (originX, originY).scaled (1.0f / scale);
}

void CachedPicture::draw (juce::Graphics& g) const
{
    if (! image.isValid())
        return;
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, imageToLogical);
}

juce::FillType CachedPicture::asFill() const noexcept
{
    return juce::FillType (image, imageToLogical);
}

void CachedPicture::reset()
{
    image = {};
    pictureScale = 0.0f;
}

float physicalScaleOf (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}
} // namespace velmora
