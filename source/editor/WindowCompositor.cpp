#include "editor/WindowCompositor.h"

#include "render/ImageBlit.h"
#include "render/PixelLayer.h"
#include "theme/Fonts.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora
{
namespace
{
    constexpr int glowRings = 4;
    constexpr float glowReachPx = 7.0f; // beyond the outermost ring: 4 x 1.3 out, plus half its 1.6-pixel line
    constexpr float panelCornerPx = Panel::frameCornerPx; // only in the corners do the rings show inside a panel

    const juce::Colour backgroundTop { 0xff1b1e22 };
    const juce::Colour backgroundBottom { 0xff111316 };
    constexpr float backgroundGlowAlpha = 0.22f;
} // namespace

WindowCompositor::WindowCompositor()
    : logo (juce::Drawable::createFromImageData (BinaryData::orvanelogo_svg, (size_t)BinaryData::orvanelogo_svgSize))
{
}

void WindowCompositor::paint (juce::Graphics& g, juce::Rectangle<int> window, int palette, const Panels& panels, float ringLevel)
{
    const auto scale = displayScaleOf (g);
    refreshBackground (window, palette, scale);
    g.setOpacity (1.0f); // images take the current colour's alpha

    const auto& colours = theme::getPalette (palette);
    const bool glowShows = ringLevel > 0.0f;

    // On whole device pixels the frames are composed into one picture with the background; at a fractional scale
    // they would land between pixels, so each panel draws its own.
    const auto composeFrames = scale == std::floor (scale);
    for (auto& panel : panels)
        panel->setFrameDrawnByParent (composeFrames);

    if (! composeFrames)
    {
        g.drawImage (backgroundCache, window.toFloat());
        if (glowShows)
            for (const auto& panel : panels)
                drawGlowRings (g, colours, panel->getBounds(), ringLevel);
    }
    else
    {
        refreshWindow (panels, palette, scale);
        juce::Graphics::ScopedSaveState saved (g);
        // What a panel covers with opaque pixels of its own needs no background under it.
        for (const auto& panel : panels)
            if (const auto opaque = panel->getOpaqueArea (scale); ! opaque.isEmpty())
                g.excludeClipRegion (opaque + panel->getPosition());
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        for (const auto& piece : windowPieces)
        {
            if (! g.clipRegionIntersects (piece.area))
                continue;
            if (piece.image.isValid())
            {
                blitImageAt (g, piece.image, piece.area.getX(), piece.area.getY());
            }
            else
            {
                g.setColour (piece.colour); // opaque, so the images after it still draw at full opacity
                fillRectangle (g, piece.area);
            }
        }

        if (glowShows)
        {
            // The rings lie behind the panels, so only the band around the panels and their rounded corners are
            // painted again: background, rings, then the frames over them.
            const auto drawPieces = [&g] (const std::vector<GlowStrip>& pieces)
            {
                for (const auto& piece : pieces)
                    if (g.clipRegionIntersects (piece.image.getBounds() + piece.position))
                        blitImageAt (g, piece.image, piece.position.x, piece.position.y);
            };
            drawPieces (glowBackgroundPieces);
            g.setOpacity (ringLevel);
            drawPieces (glowStrips);
            g.setOpacity (1.0f);
            drawPieces (glowFramePieces);
        }
    }
}

void WindowCompositor::refreshBackground (juce::Rectangle<int> window, int palette, float scale)
{
    // Painted at the display's pixel scale: an image drawn scaled would be resampled on every frame.
    const auto w = juce::jmax (1, (int)std::ceil (scale * (float)window.getWidth()));
    const auto h = juce::jmax (1, (int)std::ceil (scale * (float)window.getHeight()));
    if (backgroundCache.isValid() && backgroundCache.getWidth() == w && backgroundCache.getHeight() == h
        && backgroundPalette == palette && backgroundScale == scale)
        return;

    backgroundCache = juce::Image (juce::Image::RGB, w, h, false);
    windowCache = {}; // composed over the background, so it goes with it
    backgroundPalette = palette;
    backgroundScale = scale;

    juce::Graphics g (backgroundCache);
    g.addTransform (juce::AffineTransform::scale (scale));
    const auto bounds = window.toFloat();
    g.setGradientFill (juce::ColourGradient (backgroundTop, 0.0f, 0.0f, backgroundBottom, 0.0f, bounds.getBottom(), false));
    g.fillAll();

    const auto glow = theme::getPalette (palette).ramp[1];
    g.setGradientFill (juce::ColourGradient (glow.withAlpha (backgroundGlowAlpha), bounds.getCentreX(), bounds.getBottom(),
        glow.withAlpha (0.0f), bounds.getCentreX(), bounds.getY(), true));
    g.fillRect (bounds);

    // The logo and the title never change, so they belong to the background.
    if (logo != nullptr)
        logo->drawWithin (g, { 10.0f, 5.0f, 34.0f, 20.0f }, juce::RectanglePlacement::centred, 1.0f);
    g.setFont (theme::displayFont (14.0f, true));
    g.setColour (theme::textPrimary);
    g.drawText ("VELMORA", juce::Rectangle<int> (50, 0, 200, WindowCompositor::headerHeightPx), juce::Justification::centredLeft, false);
}

void WindowCompositor::refreshWindow (const Panels& panels, int palette, float scale)
{
    const auto sameLayout = panelBoundsInCache.size() == panels.size()
        && std::equal (panels.begin(), panels.end(), panelBoundsInCache.begin(), [] (const auto& panel, const auto& bounds)
            { return panel->getBounds() == bounds; });
    if (sameLayout && windowCache.isValid())
        return;

    // The background, the header and every panel's frame, which change only with the layout, the size, the scale
    // or the palette: one opaque picture that each frame copies instead of drawing them again.
    panelBoundsInCache.clear();
    windowCache = backgroundCache.createCopy();
    windowPieces.clear();
    std::vector<juce::Rectangle<int>> panelAreas;
    juce::RectangleList<int> between (windowCache.getBounds());
    {
        juce::Graphics g (windowCache);
        for (const auto& panel : panels)
        {
            panelBoundsInCache.push_back (panel->getBounds());
            const auto position = juce::Point<int> (juce::roundToInt ((float)panel->getX() * scale), juce::roundToInt ((float)panel->getY() * scale));
            const auto& frame = panel->getFrameImage (scale);
            g.drawImageAt (frame, position.x, position.y);
            panelAreas.push_back (frame.getBounds().withPosition (position).getIntersection (windowCache.getBounds()));
            between.subtract (panelAreas.back());
        }
        between.consolidate();
    }
    // Opaque ARGB pixels, the window's own format, copy as they are; RGB ones would be widened on every frame.
    windowCache = windowCache.convertedToFormat (juce::Image::ARGB);
    for (const auto& area : between)
        windowPieces.push_back ({ windowCache.getClippedImage (area), area, {} });
    for (const auto& area : panelAreas)
        addWindowPieces (area, scale);

    // The glow's rings at full strength, in pictures of the band around each panel and of its rounded corners,
    // where alone the rings show: each frame draws them at the glow's strength instead of stroking them again.
    const auto& colours = theme::getPalette (palette);
    glowStrips.clear();
    glowBackgroundPieces.clear();
    glowFramePieces.clear();
    juce::RectangleList<int> glowZone; // kept free of overlaps as it grows, so no pixel is drawn twice
    for (const auto& panel : panels)
    {
        for (const auto& strip : glowStripsAround (panel->getBounds()))
        {
            const auto devicePixels = (strip.toFloat() * scale).toNearestInt();
            GlowStrip glowStrip { juce::Image (juce::Image::ARGB, devicePixels.getWidth(), devicePixels.getHeight(), true), devicePixels.getPosition() };
            juce::Graphics g (glowStrip.image);
            g.addTransform (juce::AffineTransform::translation ((float)-strip.getX(), (float)-strip.getY()).scaled (scale));
            drawGlowRings (g, colours, panel->getBounds(), 1.0f);
            glowStrips.push_back (std::move (glowStrip));
            glowZone.add (devicePixels);
        }
    }
    glowZone.clipTo (backgroundCache.getBounds());
    for (const auto& zone : glowZone)
        glowBackgroundPieces.push_back ({ backgroundCache.getClippedImage (zone), zone.getPosition() });
    for (size_t i = 0; i < panels.size(); ++i)
    {
        const auto& frame = panels[i]->getFrameImage (scale);
        const auto frameArea = panelAreas[i];
        const auto framePosition = juce::Point<int> (juce::roundToInt ((float)panels[i]->getX() * scale), juce::roundToInt ((float)panels[i]->getY() * scale));
        for (const auto& zone : glowZone)
        {
            const auto part = zone.getIntersection (frameArea);
            if (! part.isEmpty())
                glowFramePieces.push_back ({ frame.getClippedImage (part - framePosition), part.getPosition() });
        }
    }
}

void WindowCompositor::addWindowPieces (juce::Rectangle<int> area, float scale)
{
    if (area.isEmpty())
        return;
    // The rounded corners and the sides' border lie within this many device pixels of the panel's left and right.
    const auto side = juce::jmin (area.getWidth() / 2, (int)std::ceil ((panelCornerPx + 2.0f) * scale));
    const auto body = area.withTrimmedLeft (side).withTrimmedRight (side);
    for (const auto& strip : { area.withWidth (side), area.withLeft (body.getRight()) })
        if (! strip.isEmpty())
            windowPieces.push_back ({ windowCache.getClippedImage (strip), strip, {} });
    if (body.isEmpty())
        return;

    // Runs of rows that are one colour across the body become fills; any other row stays a copy.
    const juce::Image::BitmapData pixels (windowCache, juce::Image::BitmapData::readOnly);
    const auto rowColour = [&] (int y) -> std::optional<juce::Colour>
    {
        const auto first = pixels.getPixelColour (body.getX(), y);
        for (int x = body.getX() + 1; x < body.getRight(); ++x)
            if (pixels.getPixelColour (x, y) != first)
                return std::nullopt;
        return first;
    };
    int runStart = body.getY();
    auto runColour = rowColour (runStart);
    for (int y = body.getY() + 1; y <= body.getBottom(); ++y)
    {
        const auto colour = y < body.getBottom() ? rowColour (y) : std::nullopt;
        if (y < body.getBottom() && colour.has_value() && colour == runColour)
            continue;
        const auto run = body.withY (runStart).withHeight (y - runStart);
        if (runColour.has_value())
            windowPieces.push_back ({ {}, run, *runColour });
        else
            windowPieces.push_back ({ windowCache.getClippedImage (run), run, {} });
        runStart = y;
        runColour = colour;
    }
}

std::array<juce::Rectangle<int>, 8> WindowCompositor::glowStripsAround (juce::Rectangle<int> b)
{
    const auto reach = (int)glowReachPx;
    const auto corner = (int)panelCornerPx;
    return { {
        { b.getX() - reach, b.getY() - reach, b.getWidth() + 2 * reach, reach },
        { b.getX() - reach, b.getBottom(), b.getWidth() + 2 * reach, reach },
        { b.getX() - reach, b.getY(), reach, b.getHeight() },
        { b.getRight(), b.getY(), reach, b.getHeight() },
        { b.getX(), b.getY(), corner, corner },
        { b.getRight() - corner, b.getY(), corner, corner },
        { b.getX(), b.getBottom() - corner, corner, corner },
        { b.getRight() - corner, b.getBottom() - corner, corner, corner },
    } };
}

void WindowCompositor::drawGlowRings (juce::Graphics& g, const theme::Palette& palette, juce::Rectangle<int> panelBounds, float level)
{
    for (int i = 1; i <= glowRings; ++i)
    {
        // Rings fade outwards; the panels paint over their inner part.
        g.setColour (palette.highlight.withAlpha ((float)(glowRings + 1 - i) * (level * maxRingAlpha) * 0.25f));
        g.drawRoundedRectangle (panelBounds.toFloat().expanded (1.3f * (float)i), panelCornerPx + (float)i, 1.6f);
    }
}
} // namespace velmora
