#include "panels/Panel.h"

#include "panels/PanelText.h"
#include "processor/PanelCatalogue.h"
#include "processor/StateTree.h"
#include "render/PixelLayer.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    constexpr float clipCornerPx = 6.0f;
    constexpr float headerHeightPx = 18.0f;
    constexpr float iconWidthPx = 16.0f;
    constexpr float iconHeightPx = 15.0f;
    constexpr float titleFontPx = 9.5f;
    constexpr float bodyTopBrightening = 0.12f;
    constexpr float bodyGlowStart = 0.4f; // of the height: the glow fades in below this
    constexpr float bodyGlowAlpha = 0.16f;
    constexpr float borderAlpha = 0.07f;
    constexpr float cursorMarkAlpha = 0.45f;

    const juce::String& titleSeparator()
    {
        static const juce::String separator = juce::String::fromUTF8 ("  \xc2\xb7  ");
        return separator;
    }

    int findOptionIndex (int type, const juce::String& key)
    {
        const auto& options = getPanelOptions (type);
        for (size_t i = 0; i < options.size(); ++i)
            if (key == options[i].key)
                return (int)i;
        return -1;
    }
} // namespace

Panel::Panel (PanelContext& contextToUse, juce::ValueTree panelNode)
    : node (std::move (panelNode))
    , context (&contextToUse)
    , type ((int)node.getProperty (ids::type))
    , titleFont (theme::labelFont (titleFontPx))
{
    setOpaque (false);
    // Hovering changes only the title strip, which setHovered repaints.
    setRepaintsOnMouseActivity (false);
}

Panel::~Panel() = default;

int Panel::getOption (const juce::String& key) const
{
    return getOption (findOptionIndex (type, key));
}

int Panel::getOption (int optionIndex) const
{
    const auto& options = getPanelOptions (type);
    if (optionIndex < 0 || optionIndex >= (int)options.size())
        return 0;
    const auto& option = options[(size_t)optionIndex];
    // A name already in the string pool is found there without allocating.
    const int value = node.getProperty (juce::Identifier (option.key), option.defaultIndex);
    if (value < 0)
        return 0;
    return juce::jmin (value, option.choices.size() - 1);
}

void Panel::setOption (const juce::String& key, int value)
{
    node.setProperty (juce::Identifier (key), value, nullptr);
    clearHistory();
    repaint();
}

juce::Rectangle<float> Panel::contentBounds() const noexcept
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    return { 7.0f, 19.0f, juce::jmax (0.0f, w - 14.0f), juce::jmax (0.0f, juce::jmax (0.0f, h - 10.0f) - 14.0f) };
}

juce::Rectangle<float> Panel::headerBounds() const noexcept
{
    return { 0.0f, 0.0f, (float)getWidth(), headerHeightPx };
}

juce::Rectangle<float> Panel::closeButtonBounds() const noexcept
{
    return { (float)getWidth() - 20.0f, 2.0f, iconWidthPx, iconHeightPx };
}

juce::Rectangle<float> Panel::optionsButtonBounds() const noexcept
{
    return { (float)getWidth() - 38.0f, 2.0f, iconWidthPx, iconHeightPx };
}

juce::Range<float> Panel::textSpan() const noexcept
{
    return { 1.0f, juce::jmax (1.0f, (float)getWidth() - 1.0f) };
}

juce::PopupMenu Panel::buildOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader (getPanelTypeName (type));

    const auto& options = getPanelOptions (type);
    for (size_t i = 0; i < options.size(); ++i)
    {
        const auto& option = options[i];
        const auto current = getOption ((int)i);
        juce::PopupMenu choices;
        for (int j = 0; j < option.choices.size(); ++j)
            choices.addItem (firstOptionItemId + optionStride * (int)i + j, option.choices[j], true, j == current);
        menu.addSubMenu (option.label, choices, true);
    }

    addMenuItems (menu);
    menu.addSeparator();
    menu.addItem (removeItemId, "Remove panel", true, false);
    return menu;
}

void Panel::showOptionsMenu()
{
    auto menu = buildOptionsMenu();
    // A panel that is not on screen (headless, or painted off-screen) has nowhere to place a menu.
    if (getPeer() == nullptr || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    // A menu window has no parent component, so it takes the project look and feel only when told.
    menu.setLookAndFeel (&getLookAndFeel());
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withMousePosition();
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<Panel> (this)] (int id)
        {
        if (safe != nullptr)
            safe->handleOptionsMenuResult (id); });
}

void Panel::handleOptionsMenuResult (int id)
{
    if (id == 0)
        return;

    if (id == removeItemId)
    {
        postRemoval();
        return;
    }

    if (id >= firstOptionItemId)
    {
        const auto optionIndex = (id - firstOptionItemId) / optionStride;
        const auto choice = (id - firstOptionItemId) % optionStride;
        const auto& options = getPanelOptions (type);
        if (optionIndex < (int)options.size())
        {
            node.setProperty (juce::Identifier (options[(size_t)optionIndex].key), choice, nullptr);
            clearHistory();
            repaint();
            if (onChange)
                onChange (*this);
        }
        return;
    }

    if (id >= firstPanelItemId && id <= lastPanelItemId)
        handleMenuResult (id);
}

void Panel::postRemoval()
{
    // The panel may be deleted by onRemove, so it never runs inside the panel's own mouse or menu callback.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Panel> (this)]
        {
        if (safe != nullptr && safe->onRemove)
            safe->onRemove (*safe); });
}

const juce::Image& Panel::getFrameImage (float scale)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto imageWidth = juce::jmax (1, (int)std::ceil (scale * (float)w));
    const auto imageHeight = juce::jmax (1, (int)std::ceil (scale * (float)h));
    if (frameCachePalette == context->palette && frameCacheScale == scale && frameCache.isValid()
        && frameCache.getWidth() == imageWidth && frameCache.getHeight() == imageHeight)
        return frameCache;

    frameCachePalette = context->palette;
    frameCacheScale = scale;
    frameCache = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);

    juce::Graphics g (frameCache);
    g.addTransform (juce::AffineTransform::scale (scale));
    const auto& palette = theme::getPalette (context->palette);
    const juce::Rectangle<float> frame (0.0f, 0.0f, (float)w, (float)h);

    g.setGradientFill (juce::ColourGradient (palette.panelBase.brighter (bodyTopBrightening), 0.0f, 0.0f,
        palette.panelBase, 0.0f, (float)h, false));
    g.fillRoundedRectangle (frame, frameCornerPx);

    g.setGradientFill (juce::ColourGradient (palette.ramp[1].withAlpha (0.0f), 0.0f, bodyGlowStart * (float)h,
        palette.ramp[1].withAlpha (bodyGlowAlpha), 0.0f, (float)h, false));
    g.fillRoundedRectangle (frame, frameCornerPx);

    // The border lies in the outermost pixel, which the content's clip leaves out, so it can be drawn first.
    g.setColour (juce::Colours::white.withAlpha (borderAlpha));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float)w - 1.0f), juce::jmax (0.0f, (float)h - 1.0f), frameCornerPx, 1.0f);
    return frameCache;
}

void Panel::paintTitle (juce::Graphics& g, float scale)
{
    const auto info = getHeaderInfo();
    const auto w = (float)getWidth();
    // When hovered the two icons need the right 42 pixels.
    const auto titleWidth = juce::jmax (0.0f, juce::jmax (0.0f, w - 8.0f) - (hovered ? 42.0f : 6.0f));
    const juce::Rectangle<float> area (8.0f, 0.0f, titleWidth, headerHeightPx);
    const auto widthPx = (int)std::ceil (titleWidth * scale);

    // The text is laid out and rendered only when it changes; every other frame draws the cached picture.
    if (titleCacheScale != scale || titleCacheHovered != hovered || titleCacheWidth != widthPx || titleCacheInfo != info)
    {
        titleCacheScale = scale;
        titleCacheHovered = hovered;
        titleCacheWidth = widthPx;
        titleCacheInfo = info;
        titleText = getPanelTypeName (type);
        if (info.isNotEmpty())
        {
            const auto whole = titleText + titleSeparator() + info;
            // A read-out holding a number goes whole or not at all: cut inside, "20 ms" would read "2...".
            if (! info.containsAnyOf ("0123456789") || textFits (whole, titleFont, area, juce::Justification::centredLeft, anywhere))
                titleText = whole;
        }
        titleCache = {};
        if (scale == std::floor (scale))
        {
            titleCache = juce::Image (juce::Image::ARGB, juce::jmax (1, widthPx), juce::jmax (1, (int)std::ceil (headerHeightPx * scale)), true);
            juce::Graphics cache (titleCache);
            cache.addTransform (juce::AffineTransform::scale (scale));
            drawTitleText (cache, area.withX (0.0f));
        }
    }

    // At a fractional scale the panel does not sit on whole device pixels, where a cached picture would blur.
    if (titleCache.isNull())
    {
        drawTitleText (g, area);
        return;
    }
    g.setOpacity (1.0f);
    g.drawImage (titleCache, area.withSize ((float)titleCache.getWidth() / scale, (float)titleCache.getHeight() / scale));
}

void Panel::drawTitleText (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.setFont (titleFont);
    g.setColour (hovered ? theme::textPrimary.withAlpha (0.85f) : theme::textSecondary.withAlpha (0.42f));
    g.drawText (titleText, area, juce::Justification::centredLeft, true);
}

void Panel::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto scale = displayScaleOf (g);

    if (! frameDrawnByParent)
    {
        g.setOpacity (1.0f); // images take the current colour's alpha
        g.drawImage (getFrameImage (scale), { 0.0f, 0.0f, w, h });
    }

    // A repaint of the corners (the glow) or of the title strip (hovering) leaves the content as it is.
    if (g.clipRegionIntersects (contentBounds().getSmallestIntegerContainer()))
    {
        juce::Graphics::ScopedSaveState saved (g);
        if (contentClipSize != getLocalBounds().getBottomRight())
        {
            contentClipSize = getLocalBounds().getBottomRight();
            contentClip.clear();
            contentClip.addRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), clipCornerPx);
        }
        g.reduceClipRegion (contentClip);
        paintContent (g, contentBounds());
        paintCursor (g);
    }

    paintTitle (g, scale);

    if (! hovered)
        return;

    g.setColour (theme::textPrimary.withAlpha (0.7f));
    constexpr float dotSize = 2.4f;
    constexpr float iconCentreY = 9.5f;
    for (const auto dotX : { w - 34.0f, w - 30.0f, w - 26.0f })
        g.fillEllipse (dotX - dotSize / 2.0f, iconCentreY - dotSize / 2.0f, dotSize, dotSize);
    g.drawLine (w - 15.5f, 6.0f, w - 8.5f, 13.0f, 1.3f);
    g.drawLine (w - 15.5f, 13.0f, w - 8.5f, 6.0f, 1.3f);
}

bool Panel::CursorMarks::isEmpty() const noexcept
{
    return marks[0].isEmpty() && marks[1].isEmpty() && label.getPlate().isEmpty();
}

bool Panel::CursorMarks::sameAs (const CursorMarks& other) const noexcept
{
    return marks == other.marks && label.sameAs (other.label);
}

void Panel::CursorMarks::addArea (juce::RectangleList<int>& area) const
{
    for (const auto& mark : marks)
        if (! mark.isEmpty())
            area.add (mark.getSmallestIntegerContainer());
    if (! label.getPlate().isEmpty())
        area.add (label.getPlate().getSmallestIntegerContainer());
}

void Panel::setPointer (std::optional<juce::Point<float>> position)
{
    restingPointer = position;
    setHovered (position.has_value());
}

double Panel::getPointerTime() const
{
    if (! restingPointer.has_value() || ! contentBounds().contains (*restingPointer))
        return std::numeric_limits<double>::quiet_NaN();
    return timeAt (*restingPointer);
}

juce::String Panel::getReadoutText (juce::Point<float> position) const
{
    CursorReadout readout;
    if (! contentBounds().contains (position) || ! readAt (position, readout))
        return {};
    return readout.toText();
}

void Panel::refreshCursor (juce::RectangleList<int>& area)
{
    const auto secondsAgo = context->timeCursorSecondsAgo;
    auto& shown = cursors[(size_t)shownCursor];
    // What every refresh costs while no pointer is over a panel with a read-out.
    if (! restingPointer.has_value() && ! std::isfinite (secondsAgo) && shown.isEmpty())
        return;

    auto& next = cursors[(size_t)(1 - shownCursor)];
    next.marks = {};
    next.label.clear();
    const auto content = contentBounds();
    if (restingPointer.has_value() && content.contains (*restingPointer))
    {
        cursorReadout.numLines = 0;
        cursorReadout.marks = {};
        if (readAt (*restingPointer, cursorReadout))
        {
            for (size_t i = 0; i < next.marks.size(); ++i)
                next.marks[i] = cursorReadout.marks[i].getIntersection (content);
            next.label.layOut (cursorReadout, *restingPointer, content);
        }
    }
    else if (std::isfinite (secondsAgo))
    {
        next.marks[0] = timeMark (secondsAgo).getIntersection (content);
    }

    if (next.sameAs (shown))
        return;
    shown.addArea (area);
    next.addArea (area);
    shownCursor = 1 - shownCursor;
}

juce::RectangleList<int> Panel::getCursorArea() const
{
    juce::RectangleList<int> area;
    cursors[(size_t)shownCursor].addArea (area);
    return area;
}

juce::String Panel::getShownReadoutText() const
{
    return cursors[(size_t)shownCursor].label.getShownText();
}

void Panel::paintCursor (juce::Graphics& g) const
{
    const auto& shown = cursors[(size_t)shownCursor];
    if (shown.isEmpty())
        return;
    g.setColour (theme::textPrimary.withAlpha (cursorMarkAlpha));
    for (const auto& mark : shown.marks)
        if (! mark.isEmpty())
            g.fillRect (mark);
    shown.label.draw (g);
}

bool Panel::readAt (juce::Point<float>, CursorReadout&) const
{
    return false;
}

double Panel::timeAt (juce::Point<float>) const
{
    return std::numeric_limits<double>::quiet_NaN();
}

juce::Rectangle<float> Panel::timeMark (double) const
{
    return {};
}

void Panel::setHovered (bool isHovered)
{
    if (hovered == isHovered)
        return;
    hovered = isHovered;
    repaint (headerBounds().toNearestInt());
}

void Panel::mouseMove (const juce::MouseEvent& e)
{
    setPointer (e.position);
    if (closeButtonBounds().contains (e.position) || optionsButtonBounds().contains (e.position))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (headerBounds().contains (e.position))
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void Panel::mouseEnter (const juce::MouseEvent& e)
{
    setPointer (e.position);
}

void Panel::mouseExit (const juce::MouseEvent&)
{
    setPointer (std::nullopt);
}

void Panel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || optionsButtonBounds().contains (e.position))
    {
        showOptionsMenu();
        return;
    }

    // Without hover the cross is not drawn, so a press there is an ordinary press in the title strip.
    if (hovered && closeButtonBounds().contains (e.position))
    {
        postRemoval();
        return;
    }

    if (headerBounds().contains (e.position))
    {
        headerDragging = true;
        if (onHeaderDrag)
            onHeaderDrag (*this, e, 0);
        return;
    }

    resetMeasurement();
}

void Panel::mouseDrag (const juce::MouseEvent& e)
{
    if (headerDragging)
    {
        if (onHeaderDrag)
            onHeaderDrag (*this, e, 1);
        return;
    }
    // A press in the body keeps the read-out under the pointer while it moves; dragged off the panel, the pointer
    // is no longer over it, though the framework sends the exit only with the release.
    setPointer (getLocalBounds().toFloat().contains (e.position) ? std::optional<juce::Point<float>> (e.position) : std::nullopt);
}

void Panel::mouseUp (const juce::MouseEvent& e)
{
    if (! headerDragging)
        return;
    headerDragging = false;
    if (onHeaderDrag)
        onHeaderDrag (*this, e, 2);
}

void Panel::mouseDoubleClick (const juce::MouseEvent&)
{
}

void Panel::pushSamples (const float*, const float*, int)
{
}

void Panel::timerTick (float)
{
}

void Panel::clearHistory()
{
}

juce::String Panel::getHeaderInfo() const
{
    const auto& options = getPanelOptions (type);
    if (options.empty())
        return {};
    return options.front().choices[getOption (0)];
}

void Panel::addMenuItems (juce::PopupMenu&)
{
}

void Panel::handleMenuResult (int)
{
}

void Panel::resetMeasurement()
{
}

bool Panel::contentChanged() const
{
    return true;
}

juce::Rectangle<int> Panel::getOpaqueArea (float) const
{
    return {};
}

void Panel::addChangedArea (juce::RectangleList<int>& area) const
{
    area.add (getLocalBounds());
}
} // namespace velmora
