#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace velmora::test
{
/** A premultiplied ARGB picture of random pixels, some transparent and some opaque, so every weight shows. */
inline juce::Image randomPicture (int width, int height, juce::Random& random)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto kind = random.nextInt (4);
            const auto alpha = (juce::uint8) (kind == 0 ? 0 : kind == 1 ? 255
                                                                        : random.nextInt (256));
            image.setPixelAt (x, y, juce::Colour ((juce::uint8)random.nextInt (256), (juce::uint8)random.nextInt (256), (juce::uint8)random.nextInt (256), alpha));
        }
    return image;
}

/** How many pixels differ between two images of the same size. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

/** Sum of the absolute channel differences of two colours, 0..765. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** Pixels of a logical area, at the image's scale, where the picture differs from reference (the same panel
    without sound): what the sound lit. */
inline int litPixels (const juce::Image& image, const juce::Image& reference, juce::Rectangle<float> area, float scale = 1.0f)
{
    constexpr int threshold = 30;
    const auto box = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int lit = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            lit += colourDistance (image.getPixelAt (x, y), reference.getPixelAt (x, y)) > threshold ? 1 : 0;
    return lit;
}

/** The top of what is lit in the middle column of a bar (where the picture differs from reference, the same panel
    without sound), found from the bottom up across the gaps between LED segments; the bar's bottom when nothing is
    lit. In logical pixels. */
inline float litTop (const juce::Image& image, const juce::Image& reference, juce::Rectangle<float> bar, float scale = 1.0f)
{
    constexpr int threshold = 30;
    const auto x = (int)(bar.getCentreX() * scale);
    const auto maxGap = (int)(2.0f * scale) + 1; // a gap between segments is one logical pixel
    auto top = (int)(bar.getBottom() * scale);
    int unlit = 0;
    for (auto y = top - 1; y >= (int)(bar.getY() * scale) && unlit <= maxGap; --y)
    {
        if (colourDistance (image.getPixelAt (x, y), reference.getPixelAt (x, y)) > threshold)
        {
            top = y;
            unlit = 0;
        }
        else
            ++unlit;
    }
    return (float)top / scale;
}

/** The first row from the top of a logical area, in the column at logical x, where the picture differs from
    reference (the same panel without sound); the area's bottom when none does. In logical pixels. */
inline float firstLitRow (const juce::Image& image, const juce::Image& reference, float x, juce::Rectangle<float> area, float scale = 1.0f)
{
    constexpr int threshold = 30;
    const auto column = (int)(x * scale);
    for (auto y = (int)(area.getY() * scale); y < (int)(area.getBottom() * scale); ++y)
        if (colourDistance (image.getPixelAt (column, y), reference.getPixelAt (column, y)) > threshold)
            return (float)y / scale;
    return area.getBottom();
}

/** Of the candidates, the colour that best explains the most strongly drawn pixel in a logical area (the pixel that
    differs most from the darkest one) as that colour laid over the darkest pixel at some opacity: which colour a
    text or mark there was drawn in, whatever its alpha. */
inline juce::Colour drawnColour (const juce::Image& image, juce::Rectangle<float> area, std::initializer_list<juce::Colour> candidates, float scale = 1.0f)
{
    const auto box = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    auto darkest = juce::Colours::white, strongest = juce::Colours::black;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() < darkest.getPerceivedBrightness())
                darkest = image.getPixelAt (x, y);
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), darkest) > colourDistance (strongest, darkest))
                strongest = image.getPixelAt (x, y);

    const auto difference = [] (juce::Colour a, juce::Colour b)
    { return std::array<float, 3> { (float)a.getRed() - b.getRed(), (float)a.getGreen() - b.getGreen(), (float)a.getBlue() - b.getBlue() }; };
    const auto pixel = difference (strongest, darkest);
    auto best = *candidates.begin();
    auto bestResidual = std::numeric_limits<float>::max();
    for (const auto c : candidates)
    {
        const auto towards = difference (c, darkest);
        const auto dot = [] (const std::array<float, 3>& a, const std::array<float, 3>& b)
        { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const auto opacity = juce::jlimit (0.0f, 1.0f, dot (pixel, towards) / juce::jmax (1.0f, dot (towards, towards)));
        const std::array<float, 3> left { pixel[0] - opacity * towards[0], pixel[1] - opacity * towards[1], pixel[2] - opacity * towards[2] };
        const auto residual = dot (left, left);
        if (residual < bestResidual)
        {
            bestResidual = residual;
            best = c;
        }
    }
    return best;
}

/** The largest textMismatch of a box that shows the expected text at scale 2. The same text clearly differs in no
    pixel; one different digit of an 8.5-pixel label differs in about 2 % of its lit pixels, of a 12-pixel read-out 6 %. */
constexpr float sameText = 0.01f;

/** How far the drawing in a logical box differs from text drawn alone there with this font and justification, 0 (the
    same text) to 1: the share of lit pixels (at least half the coverage of the picture's strongest one) that are clearly lit in
    one picture and clearly dark in the other. A box with nothing drawn in it matches no text. */
inline float textMismatch (const juce::Image& image, juce::Rectangle<float> box, const juce::String& text, const juce::Font& font,
    juce::Justification justification, float scale = 1.0f)
{
    juce::Image reference (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (reference);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, box, justification, true);
    }
    const auto area = (box * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    if (area.isEmpty())
        return 1.0f;
    // Text covers a small part of its box, so the median pixel is the background behind it.
    std::vector<juce::Colour> pixels;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            pixels.push_back (image.getPixelAt (x, y));
    std::nth_element (pixels.begin(), pixels.begin() + (long)pixels.size() / 2, pixels.end(), [] (juce::Colour a, juce::Colour b)
        { return a.getPerceivedBrightness() < b.getPerceivedBrightness(); });
    const auto darkest = pixels[pixels.size() / 2];
    int strongestDrawn = 0, strongestExpected = 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            strongestDrawn = juce::jmax (strongestDrawn, colourDistance (image.getPixelAt (x, y), darkest));
            strongestExpected = juce::jmax (strongestExpected, (int)reference.getPixelAt (x, y).getAlpha());
        }
    constexpr int minContrast = 40; // less is the body's own gradient: nothing drawn
    if (strongestDrawn <= minContrast)
        strongestDrawn = std::numeric_limits<int>::max();
    int either = 0, onlyOne = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Coverage relative to the strongest pixel; smoothed edges near one half count on neither side.
            const auto drawn = (float)colourDistance (image.getPixelAt (x, y), darkest) / (float)strongestDrawn;
            const auto expected = (float)reference.getPixelAt (x, y).getAlpha() / (float)strongestExpected;
            either += (drawn > 0.5f || expected > 0.5f) ? 1 : 0;
            onlyOne += ((drawn > 0.65f && expected < 0.35f) || (expected > 0.65f && drawn < 0.35f)) ? 1 : 0;
        }
    return either == 0 ? 0.0f : (float)onlyOne / (float)either;
}

/** Pixels of an area (the image's own pixels) brighter than 0.6: text or marks drawn light on the dark body. */
inline int countBrightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    return count;
}
} // namespace velmora::test
