#include "panels/SpectrogramPanel.h"

#include "panels/FrequencyGrid.h"
#include "panels/PanelHelpers.h"
#include "render/ImageBlit.h"
#include "theme/Palettes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora
{
namespace
{
    using spectrogramOptions::Scroll;

    struct LevelRange
    {
        float floorDb, topDb;
    };

    constexpr std::array<int, 3> stepPxByChoice { 1, 2, 4 }; // by Speed choice
    constexpr std::array<LevelRange, 2> rangeByChoice { { { -100.0f, -10.0f }, { -85.0f, -25.0f } } }; // by Range choice
    constexpr int fftOrder = 12; // 4096 points: about 85 ms, short enough for a picture that moves every frame
    constexpr float smoothingMs = 40.0f;
    constexpr float indexExponent = 1.8f; // spends more of the ramp on the upper levels
    constexpr float minAlpha = 20.0f;
    constexpr float alphaSpan = 235.0f;
    constexpr float labelAlpha = 0.4f;

    /** What the label picture depends on besides its area and scale: the maximum frequency's bits and the scroll
        direction. */
    juce::int64 labelKey (float maxFrequency, Scroll scroll) noexcept
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &maxFrequency, sizeof (bits));
        return (juce::int64)bits << 8 | (juce::int64) ((int)scroll & 0xff);
    }

    juce::PixelARGB* pixelRow (juce::Image::BitmapData& bitmap, int row) noexcept
    {
        return reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (row));
    }
} // namespace

SpectrogramPanel::SpectrogramPanel (PanelContext& contextToUse, juce::ValueTree panelNode)
    : Panel (contextToUse, std::move (panelNode))
{
}

uint8_t SpectrogramPanel::levelIndex (float levelDb, float floorDb, float topDb) noexcept
{
    const auto norm = normaliseToRange (levelDb, floorDb, topDb);
    return (uint8_t)juce::jlimit (0, 255, (int)(std::pow (norm, indexExponent) * 255.0f));
}

uint8_t SpectrogramPanel::indexAlpha (int index) noexcept
{
    return (uint8_t)juce::jlimit (0, 255, (int)(std::sqrt ((float)index / 255.0f) * alphaSpan + minAlpha));
}

void SpectrogramPanel::pushSamples (const float* left, const float* right, int numSamples)
{
    analyser.pushSamples (left, right, numSamples);
    newSamples += numSamples;
    samplesReceived += juce::jmax (0, numSamples);
}

void SpectrogramPanel::clearHistory()
{
    image = {};
    pictureRedrawn = true;
}

void SpectrogramPanel::recolour()
{
    LevelColourTable colours;
    makeLevelColourTable (theme::getPalette (context->palette), colours);
    // Premultiplied, as the image stores it.
    for (size_t i = 0; i < pixelTable.size(); ++i)
        pixelTable[i] = colours[i].withAlpha (indexAlpha ((int)i)).getPixelARGB();

    const auto width = image.getWidth();
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    for (int row = 0; row < image.getHeight(); ++row)
    {
        auto* pixels = pixelRow (bitmap, row);
        const auto* indices = levelIndices.data() + (size_t)row * (size_t)width;
        for (int x = 0; x < width; ++x)
            pixels[x] = pixelTable[indices[x]];
    }
}

void SpectrogramPanel::timerTick (float dtSeconds)
{
    const auto content = contentBounds();
    const auto width = juce::jmax ((int)content.getWidth(), minImageSide);
    const auto height = juce::jmax ((int)content.getHeight(), minImageSide);
    changed = gridSampleRate != context->sampleRate;
    gridSampleRate = context->sampleRate;

    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
    {
        changed = true;
        // Software pixels, so the rows can be moved in place.
        image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        levelIndices.assign ((size_t)width * (size_t)height, 0);
        drawnAt.assign ((size_t)(getOption (spectrogramOptions::scroll) == Scroll::down ? height : width), -1);
        colourTablePalette = -1;
        pictureRedrawn = true;
    }

    if (context->palette != colourTablePalette)
    {
        colourTablePalette = context->palette;
        recolour();
        changed = true;
        pictureRedrawn = true;
    }

    // Without audio (a stopped host sends no blocks) the picture stands still.
    if (newSamples == 0)
        return;
    newSamples = 0;
    changed = true;

    SpectrumSettings settings;
    settings.channelMode = 0;
    settings.fftOrder = fftOrder;
    settings.bandwidthOctaves = 0.0f;
    settings.slopeDbPerOctave = slopeByChoice[(size_t)getOption (spectrogramOptions::slope)];
    settings.smoothingMs = smoothingMs;
    settings.sampleRate = context->sampleRate;
    settings.minFrequency = axisMinFrequencyHz;
    settings.maxFrequency = axisMaxFrequency (settings.sampleRate);

    const bool down = getOption (spectrogramOptions::scroll) == Scroll::down;
    const auto numPoints = down ? width : height;
    analyser.analyse (settings, numPoints, dtSeconds);

    const auto& levels = analyser.outputs[0].levelsDb;
    const auto range = rangeByChoice[(size_t)getOption (spectrogramOptions::range)];
    const auto step = juce::jmin (stepPxByChoice[(size_t)getOption (spectrogramOptions::speed)], down ? height : width);
    if (down)
    {
        scrollDown (step, levels, numPoints, range.floorDb, range.topDb);
        pictureRedrawn = true;
    }
    else
    {
        scrollLeft (step, levels, numPoints, range.floorDb, range.topDb);
        pendingScroll += step;
    }

    // The times move with the picture: the newest slots at the right (or the top).
    const auto extent = (int)drawnAt.size();
    const auto kept = juce::jmax (0, extent - step);
    if (down)
    {
        std::copy_backward (drawnAt.begin(), drawnAt.begin() + kept, drawnAt.end());
        std::fill (drawnAt.begin(), drawnAt.begin() + (extent - kept), samplesReceived);
    }
    else
    {
        std::copy (drawnAt.begin() + (extent - kept), drawnAt.end(), drawnAt.begin());
        std::fill (drawnAt.begin() + kept, drawnAt.end(), samplesReceived);
    }
}

int SpectrogramPanel::timeSlotAt (juce::Point<float> position) const noexcept
{
    const auto content = contentBounds();
    const bool down = getOption (spectrogramOptions::scroll) == Scroll::down;
    const auto slot = (int)std::floor (down ? position.y - content.getY() : position.x - content.getX());
    return juce::isPositiveAndBelow (slot, (int)drawnAt.size()) ? slot : -1;
}

double SpectrogramPanel::secondsSinceDrawn (int slot) const noexcept
{
    if (! juce::isPositiveAndBelow (slot, (int)drawnAt.size()) || drawnAt[(size_t)slot] < 0 || ! (context->sampleRate > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    return (double)(samplesReceived - drawnAt[(size_t)slot]) / context->sampleRate;
}

double SpectrogramPanel::timeAt (juce::Point<float> position) const
{
    return secondsSinceDrawn (timeSlotAt (position));
}

juce::Rectangle<float> SpectrogramPanel::timeMark (double secondsAgo) const
{
    // The slot drawn nearest the moment, the newest of equals (a scroll draws several at once).
    constexpr double maxDistanceSeconds = 0.1; // the longest tick: further off, the moment is not in the picture
    int best = -1;
    auto bestDistance = maxDistanceSeconds;
    const bool down = getOption (spectrogramOptions::scroll) == Scroll::down;
    const auto extent = (int)drawnAt.size();
    for (int i = 0; i < extent; ++i)
    {
        const auto slot = down ? i : extent - 1 - i;
        const auto distance = std::abs (secondsSinceDrawn (slot) - secondsAgo);
        if (distance < bestDistance)
        {
            best = slot;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return {};
    const auto content = contentBounds();
    if (down)
        return { content.getX(), content.getY() + (float)best, content.getWidth(), 1.0f };
    return { content.getX() + (float)best, content.getY(), 1.0f, content.getHeight() };
}

bool SpectrogramPanel::readAt (juce::Point<float> position, CursorReadout& readout) const
{
    const auto content = contentBounds();
    if (content.isEmpty())
        return false;
    const bool down = getOption (spectrogramOptions::scroll) == Scroll::down;
    // The frequency axis as the grid draws it: logarithmic, low at the bottom (or the left).
    const auto maxFrequency = (double)axisMaxFrequency (context->sampleRate);
    const auto along = down ? (position.x - content.getX()) / content.getWidth() : (content.getBottom() - position.y) / content.getHeight();
    const auto frequency = frequencyAlong (along, axisMinFrequencyHz, maxFrequency);
    writeFrequency (readout, frequency);
    writeNote (readout, frequency);
    writeSecondsAgo (readout, timeAt (position), 2);

    const auto column = std::floor (position.x), row = std::floor (position.y);
    const juce::Rectangle<float> vertical (column, content.getY(), 1.0f, content.getHeight());
    const juce::Rectangle<float> horizontal (content.getX(), row, content.getWidth(), 1.0f);
    // The time's line first: it is the one the other views mark.
    readout.marks = down ? std::array<juce::Rectangle<float>, 2> { horizontal, vertical } : std::array<juce::Rectangle<float>, 2> { vertical, horizontal };
    return true;
}

void SpectrogramPanel::scrollLeft (int step, const std::vector<float>& levels, int numPoints, float floorDb, float topDb)
{
    const auto width = image.getWidth();
    const auto height = image.getHeight();
    const auto kept = (size_t)(width - step);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    for (int row = 0; row < height; ++row)
    {
        auto* pixels = pixelRow (bitmap, row);
        auto* indices = levelIndices.data() + (size_t)row * (size_t)width;
        std::memmove (pixels, pixels + step, kept * sizeof (juce::PixelARGB));
        std::memmove (indices, indices + step, kept);

        // The top row shows the highest frequency.
        const auto point = juce::jlimit (0, numPoints - 1, height - row - 1);
        const auto index = levelIndex (levels[(size_t)point], floorDb, topDb);
        for (auto x = (int)kept; x < width; ++x)
        {
            pixels[x] = pixelTable[index];
            indices[x] = index;
        }
    }
}

void SpectrogramPanel::scrollDown (int step, const std::vector<float>& levels, int numPoints, float floorDb, float topDb)
{
    const auto width = image.getWidth();
    const auto rowPixels = (size_t)width * sizeof (juce::PixelARGB);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    for (auto row = image.getHeight() - 1; row >= step; --row)
    {
        std::memcpy (pixelRow (bitmap, row), pixelRow (bitmap, row - step), rowPixels);
        std::memcpy (levelIndices.data() + (size_t)row * (size_t)width, levelIndices.data() + (size_t)(row - step) * (size_t)width, (size_t)width);
    }

    auto* pixels = pixelRow (bitmap, 0);
    auto* indices = levelIndices.data();
    for (int x = 0; x < width; ++x)
    {
        const auto index = levelIndex (levels[(size_t)juce::jmin (x, numPoints - 1)], floorDb, topDb);
        pixels[x] = pixelTable[index];
        indices[x] = index;
    }
    for (int row = 1; row < step; ++row)
    {
        std::memcpy (pixelRow (bitmap, row), pixels, rowPixels);
        std::memcpy (levelIndices.data() + (size_t)row * (size_t)width, indices, (size_t)width);
    }
}

void SpectrogramPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    if (image.isValid())
    {
        g.setOpacity (1.0f);
        if (! drawComposite (g, (int)content.getX(), (int)content.getY()))
        {
            compositeCurrent = false;
            pendingScroll = 0;
            imageDrawer.draw (g, image, (int)content.getX(), (int)content.getY());
        }
    }

    const auto maxFrequency = axisMaxFrequency (context->sampleRate);
    const auto scroll = getOption (spectrogramOptions::scroll);
    const bool vertical = scroll == Scroll::left;
    drawFrequencyGrid (g, content, axisMinFrequencyHz, maxFrequency, vertical);

    // The labels change only with the size, the scale, the axis and the maximum frequency.
    const auto labelArea = frequencyGridLabelArea (content, vertical);
    const auto scale = displayScaleOf (g);
    labelPicture.refresh (labelArea, scale, labelKey (maxFrequency, scroll), [&] (juce::Graphics& pictureGraphics)
        { drawFrequencyGridLabels (pictureGraphics, content, axisMinFrequencyHz, maxFrequency, vertical,
              theme::textSecondary.withAlpha (labelAlpha), textSpan()); });
    labelPicture.draw (g);
}

bool SpectrogramPanel::composes (float scale) const
{
    return isFrameDrawnByParent() && (scale == 1.0f || scale == 2.0f) && getOption (spectrogramOptions::scroll) == Scroll::left && image.isValid();
}

juce::Rectangle<int> SpectrogramPanel::getOpaqueArea (float scale) const
{
    // Only while the next paint composes with the underlay it has: the frame picture is the same one as long as
    // the palette, the scale and the panel's size are.
    const auto content = contentBounds();
    const juce::Rectangle<int> area ((int)content.getX(), (int)content.getY(), image.getWidth(), image.getHeight());
    if (! composes (scale) || ! underlayUsable || underlayScale != scale || underlayPalette != context->palette
        || underlayFrame.getWidth() != (int)std::ceil (scale * (float)getWidth())
        || underlayFrame.getHeight() != (int)std::ceil (scale * (float)getHeight()) || area * (int)scale != underlayArea)
        return {};
    // A repaint that touches no content row does not paint the content.
    return area.getIntersection (content.getSmallestIntegerContainer());
}

bool SpectrogramPanel::drawComposite (juce::Graphics& g, int x, int y)
{
    const auto scale = displayScaleOf (g);
    if (! composes (scale))
        return false;
    const auto factor = (int)scale;
    const auto area = juce::Rectangle<int> (x, y, image.getWidth(), image.getHeight()) * factor;
    const auto& frame = getFrameImage (scale);
    if (frame != underlayFrame || area != underlayArea)
    {
        underlayFrame = frame;
        underlayArea = area;
        underlayScale = scale;
        underlayPalette = context->palette;
        underlayUsable = frame.getBounds().contains (area);
        if (underlayUsable)
        {
            const juce::Image::BitmapData pixels (underlayFrame, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::readOnly);
            for (int row = 0; row < pixels.height && underlayUsable; ++row)
            {
                const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (row));
                underlayUsable = line[0].getAlpha() == 255
                    && std::all_of (line, line + pixels.width, [first = line[0].getNativeARGB()] (const juce::PixelARGB& p)
                        { return p.getNativeARGB() == first; });
            }
        }
        underlay = underlayUsable ? frame.getClippedImage (area).createCopy() : juce::Image();
        composite = underlayUsable ? juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false) : juce::Image();
        compositeCurrent = false;
    }
    if (! underlayUsable)
        return false;

    const auto width = image.getWidth();
    if (! compositeCurrent || pictureRedrawn || composedImage != image || pendingScroll >= width - 1)
    {
        compose ({ 0, width });
    }
    else if (pendingScroll > 0)
    {
        // The frame's rows are each one colour, so a composed pixel moved sideways is the pixel composed there.
        // The first column and the last before the new ones take a neighbour's colour in the enlargement.
        const auto moved = pendingScroll * factor;
        composite.moveImageSection (0, 0, moved, 0, composite.getWidth() - moved, composite.getHeight());
        compose ({ 0, 1 });
        compose ({ width - pendingScroll - 1, width });
    }
    compositeCurrent = true;
    composedImage = image;
    pictureRedrawn = false;
    pendingScroll = 0;
    blitImageTransformed (g, composite, juce::AffineTransform::scale (1.0f / scale).translated ((float)x, (float)y));
    return true;
}

void SpectrogramPanel::compose (juce::Range<int> columns)
{
    const auto factor = underlayArea.getWidth() / image.getWidth();
    const auto& picture = factor == 2 ? imageDrawer.enlarge (image, columns) : image;
    const juce::Image::BitmapData over (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData under (underlay, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (composite, juce::Image::BitmapData::writeOnly);
    const auto first = columns.getStart() * factor;
    const auto end = columns.getEnd() * factor;
    for (int row = 0; row < out.height; ++row)
    {
        const auto* from = reinterpret_cast<const juce::PixelARGB*> (under.getLinePointer (row));
        const auto* top = reinterpret_cast<const juce::PixelARGB*> (over.getLinePointer (row));
        auto* to = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (row));
        for (auto column = first; column < end; ++column)
        {
            // What the renderer does drawing the picture at full opacity over the frame's pixel.
            auto pixel = from[column];
            pixel.blend (top[column]);
            to[column] = pixel;
        }
    }
}
} // namespace velmora
