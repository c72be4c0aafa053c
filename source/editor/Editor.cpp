#include "editor/Editor.h"

#include "panels/PanelFactory.h"
#include "processor/StateTree.h"
#include "render/ImageBlit.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora
{
namespace
{
    constexpr int scratchCapacity = SampleRing::capacity; // so one tick drains everything waiting

    constexpr float minTickSeconds = 0.001f;
    constexpr float maxTickSeconds = 0.1f; // after a stall the meters move one long step, not a burst

    constexpr int headerHeightPx = 30;
    constexpr int marginPx = 6;
    constexpr int gapPx = 6;
    constexpr float automaticRowPx = 250.0f;
    constexpr float dividerGripPx = 2.0f;
    constexpr float minPairWidthPx = 112.0f;
    constexpr float minDraggedWidthPx = 56.0f;

    constexpr int viewButtonWidthPx = 54;
    constexpr int addButtonWidthPx = 72;
    constexpr int minPaletteButtonWidthPx = 60;
    constexpr int maxPaletteButtonWidthPx = 148;
    constexpr int paletteButtonReservePx = 200; // left for "+ PANEL", the title and the logo

    // The glow follows momentary loudness from quiet (-36 LUFS) to loud (-6 LUFS).
    constexpr float glowFloorLufs = -36.0f;
    constexpr float glowRangeLu = 30.0f;
    constexpr float glowEaseRate = 8.0f; // per second
    constexpr float glowVisibleLevel = 0.01f;
    constexpr int glowRings = 4;
    constexpr float maxRingAlpha = 0.07f; // the innermost ring at full glow
    constexpr float ringLevelStep = 1.0f / (maxRingAlpha * 255.0f * 2.0f); // half a level of the most opaque ring
    constexpr float glowReachPx = 7.0f; // beyond the outermost ring: 4 x 1.3 out, plus half its 1.6-pixel line
    constexpr float panelCornerPx = Panel::frameCornerPx; // only in the corners do the rings show inside a panel

    const juce::Colour backgroundTop { 0xff1b1e22 };
    const juce::Colour backgroundBottom { 0xff111316 };
    constexpr float backgroundGlowAlpha = 0.22f;
} // namespace

Editor::Editor (Processor& processorToShow, PanelFactory panelFactory)
    : juce::AudioProcessorEditor (processorToShow)
    , processor (processorToShow)
    , makePanel (panelFactory != nullptr ? std::move (panelFactory) : PanelFactory (createPanel))
{
    context.processor = &processor;

    setLookAndFeel (&lookAndFeel);
    // Every paint covers the whole window, so whatever holds the editor (a host's wrapper fills itself black) is
    // not painted under it.
    setOpaque (true);
    logo = juce::Drawable::createFromImageData (BinaryData::orvanelogo_svg, (size_t)BinaryData::orvanelogo_svgSize);

    scratchLeft.assign ((size_t)scratchCapacity, 0.0f);
    scratchRight.assign ((size_t)scratchCapacity, 0.0f);

    addAndMakeVisible (addButton);
    addAndMakeVisible (viewButton);
    addAndMakeVisible (paletteButton);
    addButton.setTooltip ("Add a meter panel");
    viewButton.setTooltip ("Rows, glow, loudness reset, layout");
    paletteButton.setTooltip ("Colour palette");
    addButton.onClick = [this]
    { showAddMenu(); };
    paletteButton.onClick = [this]
    { showPaletteMenu(); };
    viewButton.onClick = [this]
    { showViewMenu(); };

    // The generation first: a restore landing between the two is then seen as newer and loaded, never skipped.
    seenGeneration = processor.stateGeneration.load();
    workingState = processor.copyState();
    const int w = workingState.getProperty (ids::width, defaultWindowWidth);
    const int h = workingState.getProperty (ids::height, defaultWindowHeight);

    setResizable (true, true);
    setResizeLimits (minWindowWidth, minWindowHeight, maxWindowWidth, maxWindowHeight);
    rebuildPanels();
    setSize (w, h);

    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimerHz (refreshHz);
}

Editor::~Editor()
{
    stopTimer();
    dismissOwnMenus();
    panels.clear();
    setLookAndFeel (nullptr);
}

void Editor::commitState()
{
    workingState.setProperty (ids::width, getWidth(), nullptr);
    workingState.setProperty (ids::height, getHeight(), nullptr);
    // A project the host restored since the editor last loaded must not be overwritten by the editor's older
    // arrangement: the restore wins, even over the gesture that led here.
    if (! processor.replaceStateIfGeneration (workingState, seenGeneration))
        reloadState();
}

void Editor::reloadState()
{
    seenGeneration = processor.stateGeneration.load();
    workingState = processor.copyState();
    rebuildPanels();
    setSize (workingState.getProperty (ids::width, getWidth()), workingState.getProperty (ids::height, getHeight()));
}

void Editor::rebuildPanels()
{
    for (auto& panel : panels)
        removeChildComponent (panel.get());
    panels.clear();
    draggedPanel = -1;
    activeDivider = -1;

    context.palette = workingState.getProperty (ids::palette, 0);
    paletteButton.palette = context.palette;

    for (auto child : workingState)
    {
        panels.push_back (makePanel (context, child));
        connectPanel (*panels.back());
    }

    layoutPanels();
}

void Editor::connectPanel (Panel& panel)
{
    panel.onRemove = [this] (Panel& p)
    { removePanel (p); };
    panel.onChange = [this] (Panel&)
    { commitState(); };
    panel.onHeaderDrag = [this] (Panel& p, const juce::MouseEvent& e, int phase)
    { movePanelToPointer (p, e, phase); };
    addAndMakeVisible (panel);
}

void Editor::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto dt = (now - lastTickMs) / 1000.0;
    lastTickMs = now;
    tick ((float)dt);
}

void Editor::tick (float dtSeconds)
{
    const auto dt = juce::jlimit (minTickSeconds, maxTickSeconds, dtSeconds);

    if (processor.stateGeneration.load() != seenGeneration)
        reloadState();

    context.sampleRate = processor.currentSampleRate.load();
    context.stereo = processor.numInputChannels.load() > 1;

    const auto n = processor.sampleRing.read (scratchLeft.data(), scratchRight.data(), scratchCapacity);
    for (auto& panel : panels)
        panel->pushSamples (scratchLeft.data(), scratchRight.data(), n);
    for (auto& panel : panels)
        panel->timerTick (dt);

    const auto momentary = processor.loudness.momentaryLufs.load();
    const auto target = std::isfinite (momentary) ? juce::jlimit (0.0f, 1.0f, (momentary - glowFloorLufs) / glowRangeLu) : 0.0f;
    glowLevel += (target - glowLevel) * juce::jmin (1.0f, glowEaseRate * dt);

    // Only what changed is painted again: the panels whose content moved, and the glow around the panels while
    // it changes. Everything else stays on screen as it is.
    tickRepaintRegion.clear();
    const bool glowOn = workingState.getProperty (ids::glow, true);
    // The rings are at most 7 % opaque, so a glow step under ringLevelStep moves no pixel by a whole level:
    // they are drawn again only after a larger step, at the level of that moment.
    const auto ringLevel = glowOn && glowLevel > glowVisibleLevel ? glowLevel : 0.0f;
    if (std::abs (ringLevel - ringLevelShown) >= ringLevelStep || (ringLevel == 0.0f) != (ringLevelShown == 0.0f))
    {
        ringLevelShown = ringLevel;
        for (const auto& panel : panels)
            for (const auto& strip : glowStripsAround (panel->getBounds()))
                tickRepaintRegion.add (strip);
    }
    for (const auto& panel : panels)
    {
        if (! panel->contentChanged())
            continue;
        panelChangedArea.clear();
        panel->addChangedArea (panelChangedArea);
        panelChangedArea.clipTo (panel->getLocalBounds());
        panelChangedArea.offsetAll (panel->getPosition());
        tickRepaintRegion.add (panelChangedArea);
    }
    for (const auto& area : tickRepaintRegion)
        repaint (area);
}

void Editor::refreshBackgroundCache (float scale)
{
    // Painted at the display's pixel scale: an image drawn scaled would be resampled on every frame.
    const auto w = juce::jmax (1, (int)std::ceil (scale * (float)getWidth()));
    const auto h = juce::jmax (1, (int)std::ceil (scale * (float)getHeight()));
    if (backgroundCache.isValid() && backgroundCache.getWidth() == w && backgroundCache.getHeight() == h
        && backgroundPalette == context.palette && backgroundScale == scale)
        return;

    backgroundCache = juce::Image (juce::Image::RGB, w, h, false);
    windowCache = {}; // composed over the background, so it goes with it
    backgroundPalette = context.palette;
    backgroundScale = scale;

    juce::Graphics g (backgroundCache);
    g.addTransform (juce::AffineTransform::scale (scale));
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (backgroundTop, 0.0f, 0.0f, backgroundBottom, 0.0f, bounds.getBottom(), false));
    g.fillAll();

    const auto glow = theme::getPalette (context.palette).ramp[1];
    g.setGradientFill (juce::ColourGradient (glow.withAlpha (backgroundGlowAlpha), bounds.getCentreX(), bounds.getBottom(),
        glow.withAlpha (0.0f), bounds.getCentreX(), bounds.getY(), true));
    g.fillRect (bounds);

    // The logo and the title never change, so they belong to the background.
    if (logo != nullptr)
        logo->drawWithin (g, { 10.0f, 5.0f, 34.0f, 20.0f }, juce::RectanglePlacement::centred, 1.0f);
    g.setFont (theme::displayFont (14.0f, true));
    g.setColour (theme::textPrimary);
    g.drawText ("VELMORA", juce::Rectangle<int> (50, 0, 200, headerHeightPx), juce::Justification::centredLeft, false);
}

void Editor::refreshWindowCache (float scale)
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
    const auto& palette = theme::getPalette (context.palette);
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
            drawGlowRings (g, palette, panel->getBounds(), 1.0f);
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

void Editor::addWindowPieces (juce::Rectangle<int> area, float scale)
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

std::array<juce::Rectangle<int>, 8> Editor::glowStripsAround (juce::Rectangle<int> b)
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

void Editor::drawGlowRings (juce::Graphics& g, const theme::Palette& palette, juce::Rectangle<int> panelBounds, float level)
{
    for (int i = 1; i <= glowRings; ++i)
    {
        // Rings fade outwards; the panels paint over their inner part.
        g.setColour (palette.highlight.withAlpha ((float)(glowRings + 1 - i) * (level * maxRingAlpha) * 0.25f));
        g.drawRoundedRectangle (panelBounds.toFloat().expanded (1.3f * (float)i), panelCornerPx + (float)i, 1.6f);
    }
}

void Editor::paint (juce::Graphics& g)
{
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    refreshBackgroundCache (scale);
    g.setOpacity (1.0f); // images take the current colour's alpha

    const auto& palette = theme::getPalette (context.palette);
    const bool glowShows = ringLevelShown > 0.0f;

    // On whole device pixels the frames are composed into one picture with the background; at a fractional scale
    // they would land between pixels, so each panel draws its own.
    const auto composeFrames = scale == std::floor (scale);
    for (auto& panel : panels)
        panel->setFrameDrawnByParent (composeFrames);

    if (! composeFrames)
    {
        g.drawImage (backgroundCache, getLocalBounds().toFloat());
        if (glowShows)
            for (const auto& panel : panels)
                drawGlowRings (g, palette, panel->getBounds(), ringLevelShown);
    }
    else
    {
        refreshWindowCache (scale);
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
            g.setOpacity (ringLevelShown);
            drawPieces (glowStrips);
            g.setOpacity (1.0f);
            drawPieces (glowFramePieces);
        }
    }

    if (panels.empty())
    {
        g.setFont (theme::uiFont (13.0f));
        g.setColour (theme::textSecondary);
        g.drawText ("Add a meter with + PANEL", getLocalBounds().withTrimmedTop (headerHeightPx).reduced (marginPx),
            juce::Justification::centred, false);
    }

    if (juce::isPositiveAndBelow (activeDivider, (int)dividers.size()))
    {
        const auto area = dividers[(size_t)activeDivider].area;
        g.setColour (palette.highlight.withAlpha (0.6f));
        g.fillRoundedRectangle (area.getCentreX() - 1.0f, area.getY() + 4.0f, 2.0f, area.getHeight() - 8.0f, 1.0f);
    }
}

void Editor::resized()
{
    auto bounds = getLocalBounds();
    auto strip = bounds.removeFromTop (juce::jmin (headerHeightPx, bounds.getHeight())).reduced (6, 5);

    viewButton.setBounds (strip.removeFromRight (viewButtonWidthPx));
    strip.removeFromRight (gapPx);
    const auto remaining = strip.getWidth();
    paletteButton.setBounds (strip.removeFromRight (juce::jmin (remaining, juce::jlimit (minPaletteButtonWidthPx, maxPaletteButtonWidthPx, remaining - paletteButtonReservePx))));
    strip.removeFromRight (gapPx);
    addButton.setBounds (strip.removeFromRight (addButtonWidthPx));

    layoutPanels();

    if (workingState.isValid())
        commitState();
}

juce::Rectangle<float> Editor::panelArea() const
{
    return getLocalBounds().withTrimmedTop (headerHeightPx).reduced (marginPx).toFloat();
}

double Editor::weightOf (int panelIndex) const
{
    return workingState.getChild (panelIndex).getProperty (ids::weight, defaultPanelWeight);
}

int Editor::effectiveRowCount() const
{
    const auto n = juce::jmax (1, (int)panels.size());
    const int rows = workingState.getProperty (ids::rows, 0);
    if (rows >= 1)
        return juce::jmin (n, rows);

    const auto k = (int)std::round (panelArea().getHeight() / automaticRowPx);
    if (k <= 0)
        return 1;
    return juce::jmin (n, maxRows, k);
}

void Editor::layoutPanels()
{
    // Panels and their glow may move anywhere; the refresh itself repaints only what changes in place.
    repaint();
    dividers.clear();
    const auto n = (int)panels.size();
    if (n == 0)
        return;

    const auto rowCount = effectiveRowCount();
    double total = 0.0;
    for (int k = 0; k < n; ++k)
        total += weightOf (k);

    // Deal in order: a panel moves on when its centre (by cumulative weight) lies past its row's share of the
    // total, and no later row is left empty while panels remain.
    std::vector<std::vector<int>> rows ((size_t)rowCount);
    int row = 0;
    double dealt = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const auto w = weightOf (k);
        if (row < rowCount - 1)
        {
            bool lastRowReached = false;
            if (! rows[(size_t)row].empty() && dealt + w / 2.0 > (row + 1) * total / rowCount)
            {
                ++row;
                lastRowReached = row >= rowCount - 1;
            }
            if (! lastRowReached && n - k <= rowCount - 1 - row && ! rows[(size_t)row].empty())
                ++row;
        }
        rows[(size_t)row].push_back (k);
        dealt += w;
    }
    rows.erase (std::remove_if (rows.begin(), rows.end(), [] (const auto& r)
                    { return r.empty(); }),
        rows.end());

    const auto area = panelArea();
    const auto r = (float)rows.size();
    const auto rowHeight = (area.getHeight() - (r - 1.0f) * (float)gapPx) / r;
    for (size_t j = 0; j < rows.size(); ++j)
    {
        const auto& members = rows[j];
        const auto y = area.getY() + (float)j * (rowHeight + (float)gapPx);
        double rowWeight = 0.0;
        for (const auto k : members)
            rowWeight += weightOf (k);

        const auto available = area.getWidth() - (float)(members.size() - 1) * (float)gapPx;
        auto x = area.getX();
        for (size_t i = 0; i < members.size(); ++i)
        {
            const auto isLast = i + 1 == members.size();
            // The last panel absorbs the rounding so every row ends exactly at the right margin.
            const auto width = isLast ? area.getRight() - x : (float)(weightOf (members[i]) / rowWeight) * available;
            panels[(size_t)members[i]]->setBounds (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (width), juce::roundToInt (rowHeight));
            x += width + (float)gapPx;
            if (! isLast)
                dividers.push_back ({ members[i], members[i + 1], { x - (float)gapPx, y, (float)gapPx, rowHeight } });
        }
    }
}

int Editor::dividerAt (juce::Point<float> position) const
{
    for (size_t i = 0; i < dividers.size(); ++i)
        if (dividers[i].area.withX (dividers[i].area.getX() - dividerGripPx).withWidth (dividers[i].area.getWidth() + 2.0f * dividerGripPx).contains (position))
            return (int)i;
    return -1;
}

bool Editor::dragDivider (int divider, float deltaX)
{
    if (! juce::isPositiveAndBelow (divider, (int)dividers.size()))
        return false;

    const auto& d = dividers[(size_t)divider];
    const auto a = weightOf (d.leftPanel);
    const auto b = weightOf (d.rightPanel);
    const auto leftWidth = (float)panels[(size_t)d.leftPanel]->getWidth();
    const auto pairWidth = leftWidth + (float)panels[(size_t)d.rightPanel]->getWidth();
    if (pairWidth < minPairWidthPx)
        return false;

    auto newLeft = leftWidth + deltaX;
    newLeft = newLeft < minDraggedWidthPx ? minDraggedWidthPx : juce::jmin (newLeft, pairWidth - minDraggedWidthPx);
    const auto t = (double)newLeft * (a + b) / (double)pairWidth;

    workingState.getChild (d.leftPanel).setProperty (ids::weight, juce::jlimit (minPanelWeight, maxPanelWeight, t), nullptr);
    workingState.getChild (d.rightPanel).setProperty (ids::weight, juce::jlimit (minPanelWeight, maxPanelWeight, a + b - t), nullptr);
    layoutPanels();
    return true;
}

void Editor::movePanelToPointer (Panel& panel, const juce::MouseEvent& e, int phase)
{
    if (phase == 0)
    {
        const auto found = std::find_if (panels.begin(), panels.end(), [&panel] (const auto& p)
            { return p.get() == &panel; });
        draggedPanel = found != panels.end() ? (int)std::distance (panels.begin(), found) : -1;
        return;
    }

    if (phase == 1)
    {
        const auto position = e.getEventRelativeTo (this).position;
        for (int i = 0; i < (int)panels.size(); ++i)
        {
            if (i == draggedPanel || ! panels[(size_t)i]->getBounds().toFloat().contains (position))
                continue;

            if (juce::isPositiveAndBelow (draggedPanel, (int)panels.size()))
            {
                workingState.moveChild (draggedPanel, i, nullptr);
                auto moved = std::move (panels[(size_t)draggedPanel]);
                panels.erase (panels.begin() + draggedPanel);
                panels.insert (panels.begin() + i, std::move (moved));
                layoutPanels();
            }
            draggedPanel = i;
            return;
        }
        return;
    }

    draggedPanel = -1;
    commitState();
}

void Editor::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (dividerAt (e.position) >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    activeDivider = dividerAt (e.position);
    lastDragX = e.position.x;
    if (activeDivider >= 0)
        repaint(); // the divider's highlight
}

void Editor::mouseDrag (const juce::MouseEvent& e)
{
    if (activeDivider < 0)
        return;
    dragDivider (activeDivider, e.position.x - lastDragX);
    lastDragX = e.position.x;
}

void Editor::mouseUp (const juce::MouseEvent&)
{
    if (activeDivider >= 0)
    {
        commitState();
        repaint();
    }
    activeDivider = -1;
}
} // namespace velmora
