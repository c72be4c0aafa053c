#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::theme
{
/** The editor's look: theme colours on JUCE's colour ids, Inter as the default sans-serif, and drawn buttons,
    knobs, sunken read-outs, menus, tooltips, scrollbars and the corner resizer.

    Controls can opt into variants through their properties: "tint" (ARGB int, an accent instead of the theme's),
    "bipolar" (a knob's arc starts at mid travel), "dim" (muted arc and pointer), "primary" (a filled text button)
    and "lcd" (a label drawn as a sunken read-out). Message thread. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    /** Only the thumb, in a rounded bar; no track. */
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    /** A raised face with a drop shadow; primary buttons are filled with their tint, toggled-on buttons get a
        tinted bar at the bottom. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** Inter SemiBold at min(buttonHeight x 0.48, 13) pixels. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    /** Centred text: muted when disabled, white when on or primary. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** A lamp at the left, lit when on, and the text beside it. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** A sunken field. */
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    /** Only the focus ring. */
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    /** The menu background with a 1-pixel outline. */
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    /** Inter Regular 13.5 pixels. */
    juce::Font getPopupMenuFont() override;

    /** A sunken field with a small arrow at the right. */
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    /** numberFont 13. */
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** An "lcd" label that is not being edited is a sunken read-out with centred text; any other label is drawn
        as LookAndFeel_V2 draws it. */
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    /** A track, a value arc (from mid travel when bipolar) and, when there is room, a knurled knob with a pointer. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    /** V4's text box as an "lcd" read-out in numberFont 12 that can be clicked to type a value. */
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    /** A text box at most 76 x 20 pixels centred under the slider area. */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    /** Three diagonal lines, accent while hovered. */
    void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    /** A box at most 320 pixels wide, one 17-pixel line per 300 pixels of text, beside the mouse and inside
        parentArea; it opens to the left of the mouse in the right half of parentArea. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    /** Popup background, outline and up to four lines of Inter Regular 12.5. */
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace velmora::theme
