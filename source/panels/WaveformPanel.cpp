#include "panels/WaveformPanel.h"

#include "panels/PanelHelpers.h"
#include "render/ImageBlit.h"
#include "theme/Palettes.h"

#include <array>
#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    using waveformOptions::Layout;

    constexpr std::array<double, 4> spanSeconds { 2.0, 4.0, 8.0, 16.0 }; // by Time span choice
    constexpr int minColumns = 8;
    constexpr double lowBandHz = 200.0;
    constexpr double highBandHz = 2000.0;
    constexpr double midWeight = 3.5; // the higher bands carry less energy in most material
    constexpr double highWeight = 14.0;
    constexpr double silentWeight = 1.0e-12;
    constexpr float columnAlpha = 0.55f;
    constexpr float rmsBrightening = 0.35f;
    constexpr float fullHalfHeight = 0.46f; // of the content height, mono and mirrored
    constexpr float splitHalfHeight = 0.23f; // of the content height, each channel

    juce::uint8 mixChannel (double wl, double wm, double wh, juce::uint8 a, juce::uint8 b, juce::uint8 c, double total) noexcept
    {
        const auto v = (wl * a + wm * b + wh * c) / total;
        return (juce::uint8) (std::isnan (v) ? 0.0 : juce::jlimit (0.0, 255.0, v)); // inf / inf after an overflow
    }

    /** The palette's three accents mixed by band weight; accent2 at half brightness when all bands are silent. */
    juce::Colour spectralMix (const theme::Palette& p, double wl, double wm, double wh) noexcept
    {
        const auto total = wl + wm + wh;
        if (! (total > silentWeight))
            return p.accent2.withMultipliedBrightness (0.5f);
        return juce::Colour (mixChannel (wl, wm, wh, p.accent1.getRed(), p.accent2.getRed(), p.accent3.getRed(), total),
            mixChannel (wl, wm, wh, p.accent1.getGreen(), p.accent2.getGreen(), p.accent3.getGreen(), total),
            mixChannel (wl, wm, wh, p.accent1.getBlue(), p.accent2.getBlue(), p.accent3.getBlue(), total));
    }

    /** One column: the extremes at alpha 0.55, at least a pixel tall, and over them the RMS band, opaque. */
    void strokeColumn (juce::Graphics& g, juce::Colour colour, float x, float centre, float halfHeight,
        float low, float high, float rms)
    {
        const auto top = centre - juce::jlimit (-1.0f, 1.0f, high) * halfHeight;
        const auto bottom = centre - juce::jlimit (-1.0f, 1.0f, low) * halfHeight;
        g.setColour (colour.withAlpha (columnAlpha));
        g.fillRect (juce::Rectangle<float> (x, top, 1.0f, juce::jmax (bottom - top, 1.0f)));
        if (rms > 0.0f)
        {
            // Like the extremes, an RMS beyond full scale stops at the half-height.
            const auto r = juce::jmin (rms, 1.0f) * halfHeight;
            g.setColour (colour.brighter (rmsBrightening).withAlpha (1.0f));
            g.fillRect (juce::Rectangle<float> (x, centre - r, 1.0f, juce::jmax (2.0f * r, 1.0f)));
        }
    }

    bool allOpaque (const juce::Image& image)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getAlpha() != 255)
                    return false;
        return true;
    }
} // namespace

WaveformPanel::WaveformPanel (PanelContext& contextToUse, juce::ValueTree panelNode)
    : Panel (contextToUse, std::move (panelNode))
{
}

void WaveformPanel::pushSamples (const float* left, const float* right, int numSamples)
{
    const auto ringSize = juce::jmax (minColumns, (int)contentBounds().getWidth());
    // The picture moves only when a column completes.
    const auto columnsBefore = columnsWritten;
    const auto generationBefore = historyGeneration;
    if ((int)columns.size() != ringSize)
    {
        // A new width is a new time axis: the old columns would not line up with it.
        columns.assign ((size_t)ringSize, WaveformColumn());
        writeIndex = 0;
        ++historyGeneration;
    }

    if (filterSampleRate != context->sampleRate)
    {
        filterSampleRate = context->sampleRate;
        lowPass = lowPassBiquad (lowBandHz, filterSampleRate);
        highPass = highPassBiquad (highBandHz, filterSampleRate);
    }

    changed = historyGeneration != generationBefore;
    if (numSamples < 1)
        return;

    const auto columnLength = samplesPerColumn();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        const auto m = (l + r) * 0.5f;
        const auto lo = lowPass.process (m);
        const auto hi = highPass.process (m);
        const auto mid = m - lo - hi;

        if (columnSamples == 0)
        {
            current.minMono = current.maxMono = m;
            current.minLeft = current.maxLeft = l;
            current.minRight = current.maxRight = r;
        }
        current.minMono = juce::jmin (current.minMono, m);
        current.maxMono = juce::jmax (current.maxMono, m);
        current.minLeft = juce::jmin (current.minLeft, l);
        current.maxLeft = juce::jmax (current.maxLeft, l);
        current.minRight = juce::jmin (current.minRight, r);
        current.maxRight = juce::jmax (current.maxRight, r);

        sumSquares += (double)m * m;
        lowSquares += lo * lo;
        midSquares += mid * mid;
        highSquares += hi * hi;
        position += 1.0;
        ++columnSamples;

        // The fraction carries over, so the long-run rate is exactly samplesPerColumn.
        if (position >= columnLength)
        {
            position -= columnLength;
            const auto k = (double)columnSamples;
            auto& column = columns[(size_t)writeIndex];
            column = current;
            column.rms = (float)std::sqrt (sumSquares / k);
            column.lowPower = (float)(lowSquares / k);
            column.midPower = (float)(midSquares / k);
            column.highPower = (float)(highSquares / k);
            column.valid = true;

            current = WaveformColumn();
            columnSamples = 0;
            sumSquares = lowSquares = midSquares = highSquares = 0.0;
            writeIndex = (writeIndex + 1) % ringSize;
            ++columnsWritten;
        }
    }
    changed = changed || columnsWritten != columnsBefore;
}

double WaveformPanel::samplesPerColumn() const
{
    const auto span = spanSeconds[(size_t)getOption (waveformOptions::timeSpan)];
    return juce::jmax (1.0, span * filterSampleRate / juce::jmax (1, (int)columns.size()));
}

int WaveformPanel::shownColumns (juce::Rectangle<float> content) const noexcept
{
    return juce::jmin ((int)content.getWidth(), (int)columns.size());
}

double WaveformPanel::timeAt (juce::Point<float> pointer) const
{
    const auto content = contentBounds();
    const auto shown = shownColumns (content);
    const auto k = (int)std::floor (pointer.x - (content.getRight() - (float)shown));
    if (shown <= 0 || k < 0 || k >= shown || ! (filterSampleRate > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    // A column stands for the moment its newest sample arrived, as a history entry stands for its block's end.
    return ((double)columnSamples + (double)(shown - 1 - k) * samplesPerColumn()) / filterSampleRate;
}

juce::Rectangle<float> WaveformPanel::timeMark (double secondsAgo) const
{
    const auto content = contentBounds();
    const auto shown = shownColumns (content);
    if (shown <= 0 || ! (filterSampleRate > 0.0) || secondsAgo < 0.0)
        return {};
    // Columns back from the newest; a moment in the column still being gathered lies at the newest.
    // A moment at a column's end belongs to that column, whatever the rounding of the seconds.
    constexpr double tolerance = 1.0e-6;
    const auto back = juce::jmax (0.0, std::floor ((secondsAgo * filterSampleRate - columnSamples) / samplesPerColumn() + tolerance));
    if (back >= shown)
        return {};
    return { content.getRight() - 1.0f - (float)back, content.getY(), 1.0f, content.getHeight() };
}

bool WaveformPanel::readAt (juce::Point<float> pointer, CursorReadout& readout) const
{
    const auto content = contentBounds();
    const auto shown = shownColumns (content);
    const auto k = (int)std::floor (pointer.x - (content.getRight() - (float)shown));
    if (shown <= 0 || k < 0 || k >= shown)
        return false;
    const auto ringSize = (int)columns.size();
    const auto& column = columns[(size_t)(((writeIndex - shown + k) % ringSize + ringSize) % ringSize)];

    readout.marks[0] = { content.getRight() - (float)(shown - k), content.getY(), 1.0f, content.getHeight() };
    writeSecondsAgo (readout, timeAt (pointer), 2);
    const auto peakDb = [&column] (float low, float high)
    { return column.valid ? gainToDb (juce::jmax (std::abs (low), std::abs (high))) : -std::numeric_limits<float>::infinity(); };
    if (getOption (waveformOptions::layout) == Layout::stereoSplit)
    {
        writeLevel (readout, "L", peakDb (column.minLeft, column.maxLeft), "dBFS");
        writeLevel (readout, "R", peakDb (column.minRight, column.maxRight), "dBFS");
    }
    else
    {
        writeLevel (readout, "", peakDb (column.minMono, column.maxMono), "dBFS");
    }
    return true;
}

void WaveformPanel::clearHistory()
{
    for (auto& column : columns)
        column = WaveformColumn();
    ++historyGeneration;
}

void WaveformPanel::renderColumn (juce::Graphics& g, const WaveformColumn& c, float x, juce::Rectangle<float> area,
    ColourChoice colourMode, Layout layout) const
{
    const auto& palette = theme::getPalette (context->palette);
    const auto peak = juce::jmax (std::abs (c.minMono), std::abs (c.maxMono));

    juce::Colour colour;
    if (colourMode == ColourChoice::byLevel)
        colour = theme::rampColourAt (palette, 0.3f + 0.7f * std::pow (juce::jmin (peak, 1.0f), 0.6f));
    else if (colourMode == ColourChoice::accent)
        colour = palette.highlight;
    else
        colour = spectralMix (palette, c.lowPower, midWeight * c.midPower, highWeight * c.highPower)
                     .withMultipliedBrightness (0.75f + 0.5f * juce::jmin (1.5f * peak, 1.0f));

    const auto y = area.getY();
    const auto h = area.getHeight();
    if (layout == Layout::stereoSplit)
    {
        strokeColumn (g, colour, x, y + 0.25f * h, splitHalfHeight * h, c.minLeft, c.maxLeft, 0.0f);
        strokeColumn (g, colour, x, y + 0.75f * h, splitHalfHeight * h, c.minRight, c.maxRight, 0.0f);
    }
    else if (layout == Layout::mirrored)
        strokeColumn (g, colour, x, y + 0.5f * h, fullHalfHeight * h, -peak, peak, c.rms);
    else
        strokeColumn (g, colour, x, y + 0.5f * h, fullHalfHeight * h, c.minMono, c.maxMono, c.rms);
}

void WaveformPanel::renderPicture (juce::Rectangle<float> area, int shown, int first, ColourChoice colourMode, Layout layout)
{
    const auto ringSize = (int)columns.size();
    const auto left = area.getX() + area.getWidth() - (float)shown;
    for (int i = first; i < shown; ++i)
    {
        // The shown columns are the newest, oldest first.
        const auto index = ((writeIndex - shown + i) % ringSize + ringSize) % ringSize;
        const auto& column = columns[(size_t)index];
        if (column.valid)
            renderColumn (*pictureGraphics, column, left + (float)i, area, colourMode, layout);
    }
}

void WaveformPanel::drawCentreLines (juce::Graphics& g, juce::Rectangle<float> area, Layout layout) const
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    if (layout == Layout::stereoSplit)
    {
        g.fillRect (juce::Rectangle<float> (x, (float)(int)(y + 0.25f * h), w, 1.0f));
        g.fillRect (juce::Rectangle<float> (x, (float)(int)(y + 0.75f * h), w, 1.0f));
    }
    else
        g.fillRect (juce::Rectangle<float> (x, (float)(int)(y + 0.5f * h), w, 1.0f));
}

void WaveformPanel::composePicture (int firstPixel, int endPixel)
{
    const auto& image = picture.getImage();
    const juce::Image::BitmapData over (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData under (underlay, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (composite, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = juce::jmax (0, firstPixel); x < juce::jmin (endPixel, image.getWidth()); ++x)
        {
            // What the renderer does drawing the picture at full opacity over these pixels.
            auto pixel = *reinterpret_cast<const juce::PixelARGB*> (under.getPixelPointer (x, y));
            pixel.blend (*reinterpret_cast<const juce::PixelARGB*> (over.getPixelPointer (x, y)));
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))->set (pixel);
        }
}

juce::Rectangle<float> WaveformPanel::pictureArea (juce::Rectangle<float> content, int shown) const noexcept
{
    // A pixel above and below: a one-pixel mark at full scale may reach just past the content.
    return { content.getRight() - (float)shown, content.getY() - 1.0f, (float)shown, content.getHeight() + 2.0f };
}

juce::int64 WaveformPanel::pictureKey() const
{
    return juce::jlimit (0, numPalettes - 1, context->palette)
        + 16 * ((int)getOption (waveformOptions::colour) + 4 * ((int)getOption (waveformOptions::layout) + 4 * historyGeneration));
}

juce::Rectangle<int> WaveformPanel::getOpaqueArea (float scale) const
{
    const auto content = contentBounds();
    const auto shown = juce::jmin ((int)content.getWidth(), (int)columns.size());
    const auto area = pictureArea (content, shown);
    // Only a picture the next paint keeps: a new one is composed there first. Only within the content, too: a
    // repaint that touches no content row does not paint the content, so the picture's extra rows are not claimed.
    if (shown <= 0 || ! isFrameDrawnByParent() || scale != std::floor (scale) || ! underlay.isValid() || ! underlayOpaque
        || ! picture.isCurrent (area, scale, pictureKey()))
        return {};
    return area.getSmallestIntegerContainer().getIntersection (content.getSmallestIntegerContainer());
}

void WaveformPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (columns.empty())
        return;

    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto colourMode = getOption (waveformOptions::colour);
    const auto layout = getOption (waveformOptions::layout);
    const auto& palette = theme::getPalette (context->palette);

    drawCentreLines (g, area, layout);

    const auto shown = juce::jmin ((int)w, (int)columns.size());
    if (shown > 0)
    {
        const auto scale = displayScaleOf (g);
        const auto wholeScale = scale == std::floor (scale);
        const auto key = pictureKey();
        int composeFrom = 0; // the picture's first pixel column the composite must take again
        if (picture.update (pictureArea (area, shown), scale, key))
        {
            pictureGraphics = std::make_unique<juce::Graphics> (picture.getImage());
            pictureGraphics->addTransform (picture.logicalToImage());
            renderPicture (area, shown, 0, colourMode, layout);
            underlay = {};
        }
        else if (const auto added = columnsWritten - pictureColumns; added > 0)
        {
            // At a whole-number scale a column is a whole number of pixels, so the picture can move by whole
            // columns and only the new ones are drawn.
            if (added < shown && wholeScale)
            {
                const auto moved = (int)added * (int)scale;
                picture.scrollLeft (moved);
                renderPicture (area, shown, shown - (int)added, colourMode, layout);
                if (compositeCurrent)
                {
                    composite.moveImageSection (0, 0, moved, 0, composite.getWidth() - moved, composite.getHeight());
                    composeFrom = composite.getWidth() - moved;
                }
            }
            else
            {
                picture.clearPixels (picture.getImage().getBounds());
                renderPicture (area, shown, 0, colourMode, layout);
            }
        }
        else if (compositeCurrent)
        {
            composeFrom = composite.getWidth();
        }
        pictureColumns = columnsWritten;

        const auto& image = picture.getImage();
        if (isFrameDrawnByParent() && wholeScale && ! underlay.isValid())
        {
            // The window shows the frame's pixels here, then the centre lines; where the frame lets the
            // background through, the picture is blended as before.
            underlay = getFrameImage (scale).getClippedImage (image.getBounds() + picture.getOrigin()).createCopy();
            // A panel too low for the picture's rows leaves part of it outside the frame: blended as before.
            underlayOpaque = underlay.getBounds() == image.getBounds() && allOpaque (underlay);
            juce::Graphics underlayGraphics (underlay);
            underlayGraphics.addTransform (picture.logicalToImage());
            drawCentreLines (underlayGraphics, area, layout);
            composite = juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), false);
            compositeCurrent = false;
        }
        if (isFrameDrawnByParent() && wholeScale && underlayOpaque)
        {
            composePicture (compositeCurrent ? composeFrom : 0, image.getWidth());
            compositeCurrent = true;
            g.setOpacity (1.0f);
            blitImageTransformed (g, composite, picture.imageToLogical());
        }
        else
        {
            compositeCurrent = false;
            picture.draw (g);
        }
    }

    g.setColour (palette.highlight.withAlpha (0.5f));
    g.fillRect (juce::Rectangle<float> (x + w - 1.0f, y, 1.0f, h));
}
} // namespace velmora
