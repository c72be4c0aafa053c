#include "render/UpscaledImage.h"

#include "render/ImageBlit.h"
#include "render/PixelLayer.h"

#if VELMORA_RENDERER_FAST_PATHS
#include "render/SoftwareRendererPaths.h"
#else
#include <cstring>
#endif

namespace velmora
{
void UpscaledImage::draw (juce::Graphics& g, const juce::Image& source, int x, int y, juce::Rectangle<int> content)
{
    if (! source.isValid())
        return;
    const auto scale = displayScaleOf (g);
    const bool wholeScale = scale == 1.0f || scale == 2.0f;
    // A device pixel takes colour from source pixels at most one away (the bilinear neighbours at a scale of 2).
    content = wholeScale ? content.expanded (scale == 2.0f ? 1 : 0).getIntersection (source.getBounds()) : source.getBounds();
    if (content.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    if (content != source.getBounds())
        g.reduceClipRegion (content + juce::Point<int> (x, y));
    if (scale != 2.0f || source.getFormat() != juce::Image::ARGB)
    {
        blitImageAt (g, source, x, y);
        return;
    }

    // Only the part the clip shows: a repaint of part of a panel enlarges only that part.
    const auto shown = g.getClipBounds().translated (-x, -y);
    enlargeRows (source, { 2 * shown.getY(), 2 * shown.getBottom() }, shown.getHorizontalRange());
    blitImageTransformed (g, doubled, juce::AffineTransform::scale (0.5f).translated ((float)x, (float)y));
}

const juce::Image& UpscaledImage::enlarge (const juce::Image& source, juce::Range<int> columns)
{
    enlargeRows (source, { 0, 2 * source.getHeight() }, columns);
    return doubled;
}

void UpscaledImage::enlargeRows (const juce::Image& source, juce::Range<int> rows, juce::Range<int> columns)
{
    const auto width = 2 * source.getWidth();
    const auto height = 2 * source.getHeight();
#if VELMORA_RENDERER_FAST_PATHS
    if (! doubled.isValid() || doubled.getWidth() != width || doubled.getHeight() != height)
        doubled = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    renderer::enlargeTwice (source, doubled, rows, columns, rowBuffer);
#else
    // The renderer's own enlargement, onto clear pixels: what it draws there is what it would blend onto a target.
    // It rounds the pixels next to a clip's edge differently, so it draws a margin beyond the part asked for, and
    // the canvas has that margin round the picture too.
    constexpr int margin = 2;
    if (! doubled.isValid() || doubled.getWidth() != width || doubled.getHeight() != height)
    {
        canvas = juce::Image (juce::Image::ARGB, width + 2 * margin, height + 2 * margin, true, juce::SoftwareImageType());
        doubled = canvas.getClippedImage ({ margin, margin, width, height });
    }
    const auto asked = juce::Rectangle<int>::leftTopRightBottom (2 * columns.getStart(), rows.getStart(), 2 * columns.getEnd(), rows.getEnd())
                           .getIntersection (doubled.getBounds());
    if (asked.isEmpty())
        return;
    const auto drawn = (asked + juce::Point<int> (margin, margin)).expanded (margin).getIntersection (canvas.getBounds());
    {
        const juce::Image::BitmapData pixels (canvas, drawn.getX(), drawn.getY(), drawn.getWidth(), drawn.getHeight(), juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < pixels.height; ++y)
            std::memset (pixels.getLinePointer (y), 0, (size_t)(pixels.width * pixels.pixelStride));
    }
    juce::Graphics g (canvas);
    g.reduceClipRegion (drawn);
    g.drawImageTransformed (source, juce::AffineTransform::scale (2.0f).translated ((float)margin, (float)margin));
#endif
}
} // namespace velmora
