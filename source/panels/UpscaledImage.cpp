#include "panels/UpscaledImage.h"

#include "panels/PixelLayer.h"

#include <cstdint>
#include <utility>

namespace velmora
{
namespace
{
    constexpr int channels = 4;

    /** One source row enlarged horizontally: for each device column and channel, the sum of its two neighbours'
        bytes weighted in 256ths, unrounded. At a scale of 2 the renderer samples device column d at source
        position d / 2 - 0.25, so even columns weigh 1/4 of the left neighbour and odd ones 1/4 of the right one,
        and the edges repeat the outermost pixel. */
    void widenRow (const std::uint8_t* row, int width, std::uint16_t* out) noexcept
    {
        for (int k = 0; k < width; ++k)
        {
            const auto* left = row + channels * (k > 0 ? k - 1 : 0);
            const auto* centre = row + channels * k;
            const auto* right = row + channels * (k + 1 < width ? k + 1 : k);
            auto* even = out + channels * 2 * k;
            auto* odd = even + channels;
            for (int c = 0; c < channels; ++c)
            {
                even[c] = (std::uint16_t) (64 * left[c] + 192 * centre[c]);
                odd[c] = (std::uint16_t) (192 * centre[c] + 64 * right[c]);
            }
        }
    }

    /** Enlarges rows [firstRow, endRow) of source's double-size picture into doubled (twice source's size,
        ARGB) as the renderer's bilinear resampling at a scale of exactly 2 computes them; rowBuffer is scratch. */
    void doubleRows (const juce::Image& source, juce::Image& doubled, int firstRow, int endRow,
        std::vector<std::uint16_t>& rowBuffer)
    {
        const auto width = source.getWidth();
        const auto height = source.getHeight();
        const auto rowValues = (size_t)(2 * width * channels);
        if (rowBuffer.size() < 2 * rowValues)
            rowBuffer.resize (2 * rowValues);

        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (doubled, juce::Image::BitmapData::writeOnly);
        std::uint16_t* upper = rowBuffer.data();
        std::uint16_t* lower = upper + rowValues;
        int upperRow = -1;
        int lowerRow = -1;

        for (auto dy = juce::jmax (0, firstRow); dy < juce::jmin (endRow, 2 * height); ++dy)
        {
            // Row dy samples source row dy / 2 - 0.25: the rows above and below it, weighted 1/4 and 3/4 or the
            // other way round, clamped at the edges. The renderer's four-pixel average is exactly this sum of two
            // widened rows, rounded once.
            const auto above = (dy % 2 == 0) ? dy / 2 - 1 : (dy - 1) / 2;
            const std::uint32_t lowerWeight = (dy % 2 == 0) ? 192 : 64;
            const auto rowA = juce::jlimit (0, height - 1, above);
            const auto rowB = juce::jlimit (0, height - 1, above + 1);
            if (upperRow != rowA)
            {
                if (lowerRow == rowA)
                {
                    std::swap (upper, lower);
                    std::swap (upperRow, lowerRow);
                }
                else
                {
                    widenRow (in.getLinePointer (rowA), width, upper);
                    upperRow = rowA;
                }
            }
            if (lowerRow != rowB)
            {
                widenRow (in.getLinePointer (rowB), width, lower);
                lowerRow = rowB;
            }

            auto* target = out.getLinePointer (dy);
            const auto upperWeight = 256 - lowerWeight;
            for (size_t i = 0; i < rowValues; ++i)
                target[i] = (std::uint8_t) ((upperWeight * upper[i] + lowerWeight * lower[i] + 32768u) >> 16);
        }
    }
} // namespace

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
        g.drawImageAt (source, x, y);
        return;
    }

    const auto width = 2 * source.getWidth();
    const auto height = 2 * source.getHeight();
    if (! doubled.isValid() || doubled.getWidth() != width || doubled.getHeight() != height)
        doubled = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

    // Only the rows the clip shows: a repaint of part of a panel enlarges only that part.
    const auto rows = g.getClipBounds().translated (-x, -y);
    doubleRows (source, doubled, 2 * rows.getY(), 2 * rows.getBottom(), rowBuffer);
    g.drawImageTransformed (doubled, juce::AffineTransform::scale (0.5f).translated ((float)x, (float)y));
}
} // namespace velmora
