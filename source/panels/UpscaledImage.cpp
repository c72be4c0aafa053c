#include "panels/UpscaledImage.h"

#include "panels/ImageBlit.h"
#include "panels/PixelLayer.h"

#include <cstdint>
#include <utility>

namespace velmora
{
namespace
{
    constexpr int channels = 4;

    /** Columns [first, end) of one source row enlarged horizontally: for each device column and channel, the sum
        of its two neighbours' bytes weighted in quarters (in 64ths of 256: the renderer's weights are 64 and 192),
        unrounded. At a scale of 2 the renderer samples device column d at source position d / 2 - 0.25, so even
        columns weigh 1/4 of the left neighbour and odd ones 1/4 of the right one, and the edges repeat the
        outermost pixel. */
    void widenRow (const std::uint8_t* row, int width, int first, int end, std::uint16_t* out) noexcept
    {
        for (int k = first; k < end; ++k)
        {
            const auto* left = row + channels * (k > 0 ? k - 1 : 0);
            const auto* centre = row + channels * k;
            const auto* right = row + channels * (k + 1 < width ? k + 1 : k);
            auto* even = out + channels * 2 * k;
            auto* odd = even + channels;
            for (int c = 0; c < channels; ++c)
            {
                even[c] = (std::uint16_t) (left[c] + 3 * centre[c]);
                odd[c] = (std::uint16_t) (3 * centre[c] + right[c]);
            }
        }
    }

    /** Enlarges rows [firstRow, endRow) and source columns [firstColumn, endColumn) of source's double-size
        picture into doubled (twice source's size, ARGB) as the renderer's bilinear resampling at a scale of
        exactly 2 computes them; rowBuffer is scratch. */
    void doubleRows (const juce::Image& source, juce::Image& doubled, juce::Range<int> rows, juce::Range<int> columns,
        std::vector<std::uint16_t>& rowBuffer)
    {
        const auto width = source.getWidth();
        const auto height = source.getHeight();
        const auto rowValues = (size_t)(2 * width * channels);
        if (rowBuffer.size() < 2 * rowValues)
            rowBuffer.resize (2 * rowValues);
        columns = columns.getIntersectionWith ({ 0, width });
        const auto firstValue = (size_t)(2 * channels * columns.getStart());
        const auto endValue = (size_t)(2 * channels * columns.getEnd());

        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (doubled, juce::Image::BitmapData::writeOnly);
        std::uint16_t* upper = rowBuffer.data();
        std::uint16_t* lower = upper + rowValues;
        int upperRow = -1;
        int lowerRow = -1;

        for (auto dy = juce::jmax (0, rows.getStart()); dy < juce::jmin (rows.getEnd(), 2 * height); ++dy)
        {
            // Row dy samples source row dy / 2 - 0.25: the rows above and below it, weighted 1/4 and 3/4 or the
            // other way round, clamped at the edges. The renderer's four-pixel average, (sum of weights in 256ths
            // squared + 32768) >> 16, is exactly this sum of two widened rows in quarters, (sum + 8) >> 4, which
            // never leaves 16 bits and so vectorises.
            const auto above = (dy % 2 == 0) ? dy / 2 - 1 : (dy - 1) / 2;
            const std::uint16_t lowerWeight = (dy % 2 == 0) ? 3 : 1;
            const std::uint16_t upperWeight = 4 - lowerWeight;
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
                    widenRow (in.getLinePointer (rowA), width, columns.getStart(), columns.getEnd(), upper);
                    upperRow = rowA;
                }
            }
            if (lowerRow != rowB)
            {
                widenRow (in.getLinePointer (rowB), width, columns.getStart(), columns.getEnd(), lower);
                lowerRow = rowB;
            }

            auto* target = out.getLinePointer (dy);
            for (auto i = firstValue; i < endValue; ++i)
                target[i] = (std::uint8_t) ((std::uint16_t) (upperWeight * upper[i] + lowerWeight * lower[i] + 8) >> 4);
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
    if (! doubled.isValid() || doubled.getWidth() != width || doubled.getHeight() != height)
        doubled = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    doubleRows (source, doubled, rows, columns, rowBuffer);
}
} // namespace velmora
