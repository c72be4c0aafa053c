#include "panels/PixelLayer.h"

#include <cmath>
#include <cstring>

namespace velmora
{
float displayScaleOf (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

bool PixelLayer::update (juce::Rectangle<float> newArea, float newScale, juce::int64 newKey)
{
    if (valid && newArea == area && newScale == scale && newKey == key)
        return false;

    valid = true;
    area = newArea;
    scale = newScale;
    key = newKey;
    const auto left = (int)std::floor (area.getX() * scale);
    const auto top = (int)std::floor (area.getY() * scale);
    const auto width = juce::jmax (1, (int)std::ceil (area.getRight() * scale) - left);
    const auto height = juce::jmax (1, (int)std::ceil (area.getBottom() * scale) - top);
    origin = { left, top };
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
        clearPixels (image.getBounds());
    else
        image = juce::Image (juce::Image::ARGB, width, height, true);
    return true;
}

void PixelLayer::clearPixels (juce::Rectangle<int> pixels)
{
    // Image::clear would build a graphics context, which allocates.
    pixels = pixels.getIntersection (image.getBounds());
    if (pixels.isEmpty())
        return;
    const juce::Image::BitmapData data (image, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
        juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < data.height; ++y)
        std::memset (data.getLinePointer (y), 0, (size_t)(data.width * data.pixelStride));
}

void PixelLayer::scrollLeft (int pixels)
{
    if (pixels <= 0 || ! image.isValid())
        return;
    const auto width = image.getWidth();
    if (pixels < width)
        image.moveImageSection (0, 0, pixels, 0, width - pixels, image.getHeight());
    clearPixels ({ juce::jmax (0, width - pixels), 0, juce::jmin (pixels, width), image.getHeight() });
}

juce::AffineTransform PixelLayer::logicalToImage() const noexcept
{
    return juce::AffineTransform::scale (scale).translated ((float)-origin.x, (float)-origin.y);
}

juce::AffineTransform PixelLayer::imageToLogical() const noexcept
{
    return juce::AffineTransform::translation ((float)origin.x, (float)origin.y).scaled (1.0f / scale);
}

void PixelLayer::draw (juce::Graphics& g) const
{
    if (! image.isValid())
        return;
    g.setOpacity (1.0f); // an image takes the current colour's alpha
    g.drawImageTransformed (image, imageToLogical());
}
} // namespace velmora
