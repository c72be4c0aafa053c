#include "render/PixelLayer.h"

#include "render/ImageBlit.h"

#include <cmath>
#include <cstring>

namespace velmora
{
float displayScaleOf (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

bool PixelLayer::isCurrent (juce::Rectangle<float> newArea, float newScale, juce::int64 newKey) const noexcept
{
    return valid && image.isValid() && newArea == layerArea && newScale == layerScale && newKey == layerKey;
}

bool PixelLayer::update (juce::Rectangle<float> newArea, float newScale, juce::int64 newKey)
{
    if (isCurrent (newArea, newScale, newKey))
        return false;

    valid = true;
    layerArea = newArea;
    layerScale = newScale;
    layerKey = newKey;
    // Whole device pixels from the one holding the area's top-left corner, so the layer sits on the pixel grid.
    const auto left = (int)std::floor (newArea.getX() * newScale);
    const auto top = (int)std::floor (newArea.getY() * newScale);
    const auto width = juce::jmax (1, (int)std::ceil (newArea.getRight() * newScale) - left);
    const auto height = juce::jmax (1, (int)std::ceil (newArea.getBottom() * newScale) - top);
    origin = { left, top };
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
        clearPixels (image.getBounds());
    else
        image = juce::Image (juce::Image::ARGB, width, height, true);
    return true;
}

void PixelLayer::reset()
{
    image = {};
    valid = false;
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
    return juce::AffineTransform::scale (layerScale).translated ((float)-origin.x, (float)-origin.y);
}

juce::AffineTransform PixelLayer::imageToLogical() const noexcept
{
    return juce::AffineTransform::translation ((float)origin.x, (float)origin.y).scaled (1.0f / layerScale);
}

void PixelLayer::draw (juce::Graphics& g) const
{
    if (! image.isValid())
        return;
    g.setOpacity (1.0f); // an image takes the current colour's alpha
    blitImageTransformed (g, image, imageToLogical());
}

void PixelLayer::fillPath (juce::Graphics& g, const juce::Path& path, float opacity) const
{
    if (! image.isValid() || path.isEmpty())
        return;
    // An image fill would repeat the image and divide for every pixel; a clip to the path and a plain copy of the
    // image give the same pixels inside the layer.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (path);
    g.setOpacity (opacity);
    blitImageTransformed (g, image, imageToLogical());
}

void PixelLayer::fillRect (juce::Graphics& g, juce::Rectangle<float> part, float opacity)
{
    if (part.isEmpty())
        return;
    shape.clear();
    shape.addRectangle (part);
    fillPath (g, shape, opacity);
}

void PixelLayer::strokePath (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke, float opacity)
{
    if (! image.isValid())
        return;
    stroke.createStrokedPath (shape, path, {}, layerScale);
    g.setFillType (juce::FillType (image, imageToLogical()));
    g.setOpacity (opacity);
    fillPathWithImage (g, shape);
}
} // namespace velmora
