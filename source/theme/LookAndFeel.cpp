#include "theme/LookAndFeel.h"

#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <cmath>

namespace velmora::theme
{
namespace
{
    constexpr float selectionAlpha = 0.4f;
    constexpr float popupFontPx = 13.5f;
    constexpr float tooltipFontPx = 12.5f;
    constexpr float toggleFontPx = 12.0f;
    constexpr float comboFontPx = 13.0f;
    constexpr float sliderTextFontPx = 12.0f;

    bool readFlag (const juce::Component& component, const char* name)
    {
        return (bool)component.getProperties()[name]; // a missing property is a void var, which reads false
    }

    juce::Colour readTint (const juce::Component& component)
    {
        const auto& value = component.getProperties()["tint"];
        return value.isVoid() ? accent : juce::Colour ((juce::uint32) (juce::int64)value);
    }

    juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
    {
        return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
    }

    void strokeFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
    {
        g.setColour (focus);
        g.drawRoundedRectangle (area, cornerSize, 1.5f);
    }

    // A recessed field: a light lip below, a dark rim, a dark face and a shadow under the top edge.
    void drawSunkenBox (juce::Graphics& g, juce::Rectangle<float> box, float cornerSize)
    {
        const auto x = box.getX();
        const auto y = box.getY();
        const auto w = box.getWidth();
        const auto h = box.getHeight();

        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.fillRoundedRectangle (nonNegative (x - 1.0f, y, w + 2.0f, h + 2.0f), cornerSize + 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.fillRoundedRectangle (nonNegative (x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f), cornerSize + 1.0f);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff15191b), x, y, fieldBackground, x, y + h, false));
        g.fillRoundedRectangle (box, cornerSize);

        constexpr float shadowDepthPx = 10.0f;
        constexpr float shadowBoxPx = 12.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), x, y, juce::Colours::transparentBlack, x, y + shadowDepthPx, false));
        g.fillRoundedRectangle (nonNegative (x, y, w, juce::jmin (h, shadowBoxPx)), cornerSize);
    }

    juce::Path circle (float cx, float cy, float radius)
    {
        juce::Path path;
        path.addEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
        return path;
    }

    // A small round indicator light; on, it glows and its face is lit from the upper left.
    void drawLamp (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour, bool on)
    {
        auto highlight = colour.withSaturation (0.3f).darker (0.8f);
        auto rim = colour.darker (1.6f);

        if (on)
        {
            constexpr float glowReach = 3.0f;
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.45f), cx, cy, colour.withAlpha (0.0f), cx + radius * glowReach, cy, true));
            g.fillPath (circle (cx, cy, radius * glowReach));
            highlight = colour.brighter (0.6f);
            rim = colour;
        }

        g.setGradientFill (juce::ColourGradient (highlight, cx - 0.3f * radius, cy - 0.4f * radius, rim, cx + radius, cy + radius, true));
        g.fillPath (circle (cx, cy, radius));
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (circle (cx, cy, radius), juce::PathStrokeType (0.8f));
    }

    struct KnobStyle
    {
        juce::Colour tint;
        bool dragging;
        bool dim;
        bool bipolar;
    };

    juce::Point<float> polar (float cx, float cy, float radius, float angle)
    {
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }

    void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // A track with a value arc, and inside it, when there is room, a knurled knob with a pointer.
    void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float position, float startAngle, float endAngle, const KnobStyle& style)
    {
        const auto angle = startAngle + position * (endAngle - startAngle);
        const auto size = juce::jmin (area.getWidth(), area.getHeight());
        const auto radius = juce::jmax (size - 4.0f, 0.0f) * 0.5f;
        const auto cx = area.getX() + (area.getWidth() - size) * 0.5f + 2.0f + radius;
        const auto cy = area.getY() + (area.getHeight() - size) * 0.5f + 2.0f + radius;
        const auto arcRadius = radius - 2.5f;

        if (arcRadius > 0.0f)
        {
            g.setColour (outline);
            strokeArc (g, cx, cy, arcRadius, startAngle, endAngle, 3.5f);

            const auto origin = style.bipolar ? startAngle + (endAngle - startAngle) * 0.5f : startAngle;
            constexpr float minimumArcRadians = 0.01f; // a shorter arc would only draw its round caps
            if (std::abs (angle - origin) > minimumArcRadians)
            {
                const auto arcColour = style.dim ? textMuted : style.tint;
                const auto from = juce::jmin (angle, origin);
                const auto to = juce::jmax (angle, origin);
                g.setColour (arcColour.withAlpha (0.28f));
                strokeArc (g, cx, cy, arcRadius, from, to, 7.0f);
                g.setColour (arcColour);
                strokeArc (g, cx, cy, arcRadius, from, to, 3.0f);
            }
        }

        // Below this the body would crowd the arcs; small knobs are arcs alone.
        constexpr float minimumBodyRadius = 6.0f;
        const auto body = radius - 9.0f;
        if (body < minimumBodyRadius)
            return;

        for (int n = 5; n >= 1; --n)
        {
            const auto spread = (float)(6 - n) * 0.6f;
            g.setColour (juce::Colours::black.withAlpha ((float)n * 0.06f));
            g.fillEllipse (cx - body - spread, cy - body + 1.0f + 0.8f * (float)n - spread, 2.0f * (body + spread), 2.0f * (body + spread));
        }

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5d636a), cx, cy - body, juce::Colour (0xff1b1d20), cx, cy + body, false));
        g.fillEllipse (cx - body, cy - body, 2.0f * body, 2.0f * body);

        constexpr int knurlTicks = 36;
        for (int i = 0; i < knurlTicks; ++i)
        {
            const auto theta = angle + (float)i * juce::MathConstants<float>::twoPi / (float)knurlTicks;
            const auto light = (std::cos (theta + 0.8f) * 0.5f + 0.5f) * 0.22f + 0.05f; // lit from the upper left
            g.setColour (juce::Colours::white.withAlpha (light));
            g.drawLine ({ polar (cx, cy, 0.86f * body, theta), polar (cx, cy, body - 0.5f, theta) }, 1.1f);
        }

        const auto cap = 0.8f * body;
        const juce::Rectangle<float> capArea (cx - cap, cy - cap, 2.0f * cap, 2.0f * cap);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawEllipse (capArea.expanded (0.8f), 1.2f);

        juce::ColourGradient capFill (juce::Colour (style.dragging ? 0xff8a9097 : 0xff7b8188), cx - 0.7f * cap, cy - cap, juce::Colour (0xff2c3035), cx + 0.7f * cap, cy + cap, false);
        capFill.addColour (0.5, juce::Colour (style.dragging ? 0xff5a6067 : 0xff50565d));
        g.setGradientFill (capFill);
        g.fillEllipse (capArea);

        g.setColour (juce::Colours::white.withAlpha (0.045f));
        for (int ring = 0;; ++ring)
        {
            const auto fraction = 0.25f + 0.12f * (float)ring;
            if (fraction >= 0.95f)
                break;
            g.drawEllipse (capArea.withSizeKeepingCentre (fraction * 2.0f * cap, fraction * 2.0f * cap), 0.7f);
        }

        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.32f), cx - 0.45f * cap, cy - 0.65f * cap, juce::Colours::white.withAlpha (0.0f), cx + 0.1f * cap, cy, true));
        g.fillEllipse (capArea.reduced (0.08f * cap));

        const juce::Line<float> pointer (polar (cx, cy, 0.25f * cap, angle), polar (cx, cy, 0.92f * cap, angle));
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawLine (pointer, 3.6f);
        g.setColour (style.dim ? textMuted : (style.dragging ? accentBright : textPrimary));
        g.drawLine (pointer, 1.8f);
    }
} // namespace

LookAndFeel::LookAndFeel()
{
    const auto selection = focus.withAlpha (selectionAlpha);
    const std::pair<int, juce::Colour> themeColours[] = {
        { juce::ResizableWindow::backgroundColourId, windowBackground },
        { juce::Label::textColourId, textPrimary },
        { juce::Slider::textBoxTextColourId, valueText },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxHighlightColourId, selection },
        { juce::TextEditor::textColourId, valueText },
        { juce::TextEditor::backgroundColourId, fieldBackground },
        { juce::TextEditor::highlightColourId, selection },
        { juce::TextEditor::focusedOutlineColourId, focus },
        { juce::CaretComponent::caretColourId, valueText },
        { juce::ComboBox::backgroundColourId, fieldBackground },
        { juce::ComboBox::textColourId, valueText },
        { juce::ComboBox::outlineColourId, outline },
        { juce::ComboBox::arrowColourId, textSecondary },
        { juce::PopupMenu::backgroundColourId, popupBackground },
        { juce::PopupMenu::textColourId, textPrimary },
        { juce::PopupMenu::headerTextColourId, textMuted },
        { juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (0.85f) },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::white },
        { juce::TextButton::textColourOffId, textPrimary },
        { juce::TextButton::textColourOnId, juce::Colours::white },
        { juce::TooltipWindow::backgroundColourId, popupBackground },
        { juce::TooltipWindow::textColourId, textPrimary },
        { juce::TooltipWindow::outlineColourId, outline },
        { juce::ListBox::backgroundColourId, juce::Colours::transparentBlack },
        { juce::ScrollBar::thumbColourId, surfaceHigh },
        { juce::AlertWindow::backgroundColourId, popupBackground },
        { juce::AlertWindow::textColourId, textPrimary },
        { juce::AlertWindow::outlineColourId, outline },
    };
    for (const auto& [id, colour] : themeColours)
        setColour (id, colour);

    setDefaultSansSerifTypeface (getTypefaces().regular);
}

void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    g.setColour (isMouseOver ? textMuted : surfaceHigh);
    const auto thumb = isScrollbarVertical ? nonNegative ((float)x + 2.0f, (float)thumbStartPosition, (float)width - 4.0f, (float)thumbSize)
                                           : nonNegative ((float)thumbStartPosition, (float)y + 2.0f, (float)thumbSize, (float)height - 4.0f);
    g.fillRoundedRectangle (thumb, 2.5f);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    constexpr float cornerSize = 4.0f;
    const auto bounds = button.getLocalBounds().toFloat();
    const auto x = bounds.getX() + 1.0f;
    const auto w = juce::jmax (0.0f, bounds.getWidth() - 2.0f);
    const auto h = juce::jmax (0.0f, bounds.getHeight() - 2.0f);

    const auto on = button.getToggleState();
    const auto primary = readFlag (button, "primary");
    const auto tint = readTint (button);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (x, bounds.getY() + 1.0f + (shouldDrawButtonAsDown ? 0.5f : 1.5f), w, h, cornerSize);

    auto top = primary ? tint.brighter (0.15f) : (on ? juce::Colour (0xff4e545b) : surfaceHigh.brighter (0.05f));
    auto bottom = primary ? tint.darker (0.45f) : (on ? juce::Colour (0xff2f3338) : surfaceLow);
    if (shouldDrawButtonAsHighlighted)
    {
        top = top.brighter (0.08f);
        bottom = bottom.brighter (0.08f);
    }

    const auto y = bounds.getY() + 1.0f + (shouldDrawButtonAsDown ? 1.0f : 0.0f);
    const juce::Rectangle<float> face (x, y, w, h);
    g.setGradientFill (juce::ColourGradient (top, x, y, bottom, x, y + h, false));
    g.fillRoundedRectangle (face, cornerSize);

    g.setColour (juce::Colours::white.withAlpha (primary ? 0.3f : 0.16f));
    g.drawLine (x + 4.0f, y + 0.8f, x + w - 4.0f, y + 0.8f, 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (face, cornerSize, 0.9f);

    if (on && ! primary)
    {
        constexpr float barHeightPx = 3.0f;
        const auto barHeight = juce::jmin (h, barHeightPx);
        g.setColour (tint);
        g.fillRoundedRectangle (nonNegative (x + 6.0f, y + h - barHeight - 2.0f, juce::jmax (w - 6.0f, 0.0f) - 6.0f, barHeight), 1.5f);
    }

    if (button.hasKeyboardFocus (true))
        strokeFocusRing (g, nonNegative (bounds.getX() + 1.5f, bounds.getY() + 1.5f, w - 1.0f, h - 1.0f), cornerSize);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    constexpr float maximumPx = 13.0f;
    return makeFont (getTypefaces().semiBold, juce::jmin ((float)buttonHeight * 0.48f, maximumPx));
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));

    auto colour = textPrimary;
    if (! button.isEnabled())
        colour = textMuted;
    else if (button.getToggleState() || readFlag (button, "primary"))
        colour = juce::Colours::white;
    g.setColour (colour);

    const auto bounds = button.getLocalBounds();
    const juce::Rectangle<int> area (bounds.getX() + 6, bounds.getY() + (shouldDrawButtonAsDown ? 1 : 0), juce::jmax (0, bounds.getWidth() - 12), bounds.getHeight());
    g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    constexpr float lampInsetPx = 9.0f;
    constexpr float lampRadiusPx = 4.5f;
    constexpr float textInsetPx = 22.0f;
    drawLamp (g, x + lampInsetPx, y + h * 0.5f, lampRadiusPx, valueText, button.getToggleState());

    g.setFont (uiFont (toggleFontPx, true));
    g.setColour (textSecondary);
    g.drawText (button.getButtonText(), nonNegative (x + textInsetPx, y, w - textInsetPx, h), juce::Justification::centredLeft, true);

    if (button.hasKeyboardFocus (true))
        strokeFocusRing (g, nonNegative (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f), 3.0f);
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    drawSunkenBox (g, nonNegative (1.0f, 1.0f, (float)width - 2.0f, (float)height - 2.0f), 3.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (editor.hasKeyboardFocus (true))
        strokeFocusRing (g, nonNegative (0.5f, 0.5f, (float)width - 1.0f, (float)height - 1.0f), 3.0f);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (outline);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return makeFont (getTypefaces().regular, popupFontPx);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = juce::jmax (0.0f, (float)width - 2.0f);
    const auto h = juce::jmax (0.0f, (float)height - 2.0f);
    drawSunkenBox (g, { 1.0f, 1.0f, w, h }, 4.0f);

    const auto ax = w - 13.0f;
    const auto ay = h * 0.5f + 1.0f;
    juce::Path arrow;
    arrow.addTriangle (ax - 4.0f, ay - 2.0f, ax + 4.0f, ay - 2.0f, ax, ay + 3.0f);
    g.setColour (textSecondary);
    g.fillPath (arrow);

    if (box.hasKeyboardFocus (true))
        strokeFocusRing (g, nonNegative (1.5f, 1.5f, w - 1.0f, h - 1.0f), 4.0f);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return numberFont (comboFontPx);
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (! readFlag (label, "lcd") || label.isBeingEdited())
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const auto bounds = label.getLocalBounds();
    const auto x = (float)bounds.getX();
    const auto y = (float)bounds.getY();
    drawSunkenBox (g, nonNegative (x + 2.0f, y + 1.5f, (float)bounds.getWidth() - 4.0f, (float)bounds.getHeight() - 3.0f), 3.5f);

    g.setFont (getLabelFont (label));
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawText (label.getText(), bounds.getX() + 4, bounds.getY(), juce::jmax (0, bounds.getWidth() - 8), bounds.getHeight(), juce::Justification::centred, true);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const KnobStyle style { readTint (slider), slider.isMouseButtonDown(), readFlag (slider, "dim"), readFlag (slider, "bipolar") };
    drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPosProportional, rotaryStartAngle, rotaryEndAngle, style);

    if (slider.hasKeyboardFocus (true))
    {
        const auto size = (float)juce::jmin (width, height);
        strokeFocusRing (g, nonNegative ((float)x + ((float)width - size) * 0.5f + 0.5f, (float)y + ((float)height - size) * 0.5f + 0.5f, size - 1.0f, size - 1.0f), size * 0.5f);
    }
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (numberFont (sliderTextFontPx));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, valueText);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    label->setColour (juce::TextEditor::outlineColourId, focus);
    label->setColour (juce::TextEditor::focusedOutlineColourId, focus);
    label->getProperties().set ("lcd", true);
    label->setTooltip ("Click to type a value");
    return label;
}

juce::Slider::SliderLayout LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto bounds = slider.getLocalBounds();
    juce::Slider::SliderLayout layout;

    // Without a text box the control keeps its whole area.
    if (slider.getTextBoxPosition() == juce::Slider::NoTextBox)
    {
        layout.sliderBounds = bounds;
        return layout;
    }

    constexpr int textBoxHeightPx = 20;
    constexpr int textRowPx = 22;
    constexpr int textBoxWidthPx = 76;
    constexpr int gapPx = 2;
    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    const auto row = juce::jmin (h, textRowPx);
    const auto boxWidth = juce::jmin (w, textBoxWidthPx);

    layout.textBoxBounds = { x + (w - boxWidth) / 2, y + h - row + (row - textBoxHeightPx) / 2, boxWidth, textBoxHeightPx };
    layout.sliderBounds = { x, y, w, juce::jmax (0, h - row - juce::jmin (h - row, gapPx)) };
    return layout;
}

void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    g.setColour (isMouseOver ? accent : textMuted);
    for (int i = 1; i <= 3; ++i)
        g.drawLine ((float)(w - 3 * i - 1), (float)(h - 1), (float)(w - 1), (float)(h - 3 * i - 1), 1.0f);
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    constexpr int paddingPx = 20;
    constexpr int maximumWidthPx = 320;
    constexpr float lineWidthPx = 300.0f;
    constexpr int lineHeightPx = 17;
    constexpr int marginPx = 10;
    constexpr int leftGapPx = 12;
    constexpr int rightGapPx = 18;
    constexpr int belowGapPx = 18;

    const auto textWidth = makeFont (getTypefaces().regular, tooltipFontPx).getStringWidthFloat (tipText);
    const auto width = juce::jmin ((int)textWidth + paddingPx, maximumWidthPx);
    const auto lines = juce::jmax (1, (int)std::ceil (textWidth / lineWidthPx));
    const auto height = lineHeightPx * lines + marginPx;

    // Open away from the nearer edge so the box does not cover the mouse.
    auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - width - leftGapPx : screenPos.x + rightGapPx;
    auto y = screenPos.y + belowGapPx;

    x = x < parentArea.getX() ? parentArea.getX() : juce::jmin (x, parentArea.getX() + juce::jmax (parentArea.getWidth() - width, 0));
    y = y < parentArea.getY() ? parentArea.getY() : juce::jmin (y, parentArea.getY() + juce::jmax (parentArea.getHeight() - height, 0));
    return { x, y, juce::jmin (width, parentArea.getWidth()), juce::jmin (height, parentArea.getHeight()) };
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (outline);
    g.drawRect (0, 0, width, height, 1);

    constexpr int maximumLines = 4;
    g.setFont (makeFont (getTypefaces().regular, tooltipFontPx));
    g.setColour (textPrimary);
    g.drawFittedText (text, 8, 4, juce::jmax (0, width - 16), juce::jmax (0, height - 8), juce::Justification::centredLeft, maximumLines, 0.0f);
}
} // namespace velmora::theme
