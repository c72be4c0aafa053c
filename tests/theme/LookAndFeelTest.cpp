#include "theme/LookAndFeel.h"

#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::theme
{
namespace
{
    constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
    constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;
    const juce::Colour probeTint { 0xff20c0ff }; // unlike any theme colour

    juce::Image paint (juce::Component& component, int width, int height)
    {
        component.setBounds (0, 0, width, height);
        return component.createComponentSnapshot ({ width, height });
    }

    struct Knob
    {
        explicit Knob (LookAndFeel& lookAndFeel)
        {
            slider.setLookAndFeel (&lookAndFeel);
            slider.setRotaryParameters (startAngle, endAngle, true);
            slider.getProperties().set ("tint", (juce::int64)probeTint.getARGB());
        }

        ~Knob() { slider.setLookAndFeel (nullptr); }

        juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    };

    // The pixel on the arc's radius at a proportion of the travel, for a square knob of side size at the origin.
    juce::Colour arcPixel (const juce::Image& image, int size, float proportion)
    {
        const auto radius = ((float)size - 4.0f) * 0.5f;
        const auto centre = 2.0f + radius;
        const auto angle = startAngle + proportion * (endAngle - startAngle);
        const auto arcRadius = radius - 2.5f;
        return image.getPixelAt ((int)(centre + arcRadius * std::sin (angle)), (int)(centre - arcRadius * std::cos (angle)));
    }

    bool isTinted (juce::Colour c)
    {
        return std::abs ((int)c.getRed() - (int)probeTint.getRed()) < 24 && std::abs ((int)c.getBlue() - (int)probeTint.getBlue()) < 24
            && std::abs ((int)c.getGreen() - (int)probeTint.getGreen()) < 24;
    }
} // namespace

TEST (LookAndFeel, AKnobUnder34PixelsShowsOnlyItsArcs)
{
    LookAndFeel lookAndFeel;

    // Case: side in pixels, whether the knob body covers the centre
    constexpr std::pair<int, bool> cases[] = { { 33, false }, { 34, true }, { 80, true } };
    for (const auto& [size, hasBody] : cases)
    {
        SCOPED_TRACE (size);
        Knob knob (lookAndFeel);
        knob.slider.setValue (knob.slider.getMinimum() + 0.7 * (knob.slider.getMaximum() - knob.slider.getMinimum()));
        const auto image = paint (knob.slider, size, size);
        const auto centre = size / 2;
        EXPECT_EQ (image.getPixelAt (centre, centre).isOpaque(), hasBody);
        EXPECT_TRUE (isTinted (arcPixel (image, size, 0.35f))) << "the value arc is drawn at every size";
    }
}

TEST (LookAndFeel, ABipolarKnobDrawsItsArcFromTheMiddleOfTheTravel)
{
    LookAndFeel lookAndFeel;
    constexpr int size = 80;

    // Case: name, bipolar, position, arc lit at 1/8, 3/8 and 1/2 of the travel
    struct Case
    {
        const char* name;
        bool bipolar;
        double position;
        bool litAtEighth;
        bool litAtThreeEighths;
        bool litAtMiddle;
    };
    constexpr Case cases[] = {
        { "bipolar at the middle: no arc, not even its round caps", true, 0.5, false, false, false },
        { "bipolar a hair past the middle: still no arc", true, 0.501, false, false, false },
        { "bipolar at a quarter: from the quarter point to the middle only", true, 0.25, false, true, true },
        { "unipolar at the middle: from the start", false, 0.5, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Knob knob (lookAndFeel);
        knob.slider.getProperties().set ("bipolar", c.bipolar);
        knob.slider.setValue (knob.slider.proportionOfLengthToValue (c.position));
        const auto image = paint (knob.slider, size, size);
        EXPECT_EQ (isTinted (arcPixel (image, size, 0.125f)), c.litAtEighth);
        EXPECT_EQ (isTinted (arcPixel (image, size, 0.375f)), c.litAtThreeEighths);
        EXPECT_EQ (isTinted (arcPixel (image, size, 0.5f)), c.litAtMiddle);
        EXPECT_TRUE (arcPixel (image, size, 0.875f).isOpaque()) << "the track runs the whole travel";
    }
}

TEST (LookAndFeel, OnlyAToggledOnPlainButtonShowsTheTintedBar)
{
    LookAndFeel lookAndFeel;

    // Case: name, toggled on, primary, bar drawn
    struct Case
    {
        const char* name;
        bool on;
        bool primary;
        bool bar;
    };
    constexpr Case cases[] = {
        { "off", false, false, false },
        { "on", true, false, true },
        { "primary and on: the fill shows the state", true, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("On");
        button.setLookAndFeel (&lookAndFeel);
        button.getProperties().set ("tint", (juce::int64)probeTint.getARGB());
        button.getProperties().set ("primary", c.primary);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = paint (button, 100, 30);
        button.setLookAndFeel (nullptr);

        // The bar spans rows 24..26 between x = 7 and 93, clear of the centred text.
        EXPECT_EQ (image.getPixelAt (12, 25) == probeTint, c.bar);
        EXPECT_EQ (image.getPixelAt (88, 25) == probeTint, c.bar);
        EXPECT_NE (image.getPixelAt (12, 20), probeTint) << "the bar is only 3 pixels high";
    }
}

TEST (LookAndFeel, ALongTooltipWrapsAndOpensAwayFromTheNearEdge)
{
    LookAndFeel lookAndFeel;
    const auto font = uiFont (12.5f);
    juce::String longText;
    while (font.getStringWidthFloat (longText) < 650.0f)
        longText << "level ";
    ASSERT_LT (font.getStringWidthFloat (longText), 700.0f);

    const juce::Rectangle<int> parent (100, 50, 1000, 600);

    // Case: name, text, mouse position, expected bounds
    const std::tuple<const char*, juce::String, juce::Point<int>, juce::Rectangle<int>> cases[] = {
        { "650 pixels near the right edge: 320 wide, 3 lines, left of the mouse", longText, { 1050, 100 }, { 1050 - 320 - 12, 118, 320, 61 } },
        { "650 pixels in the left half: right of the mouse", longText, { 200, 100 }, { 218, 118, 320, 61 } },
        { "near the bottom: pulled up inside the parent", longText, { 200, 640 }, { 218, 650 - 61, 320, 61 } },
        { "short text: one line, as wide as the text", "Hi", { 200, 100 }, { 218, 118, (int)font.getStringWidthFloat ("Hi") + 20, 27 } },
    };
    for (const auto& [name, text, mouse, expected] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (lookAndFeel.getTooltipBounds (text, mouse, parent), expected);
    }
}

TEST (LookAndFeel, AnLcdLabelIsASunkenReadoutAndAPlainLabelIsNot)
{
    LookAndFeel lookAndFeel;
    juce::Label label ({}, "");
    label.setLookAndFeel (&lookAndFeel);

    const auto plain = paint (label, 80, 24);
    EXPECT_EQ (plain.getPixelAt (40, 12).getAlpha(), 0) << "a plain empty label paints nothing";

    label.getProperties().set ("lcd", true);
    const auto lcd = paint (label, 80, 24);
    label.setLookAndFeel (nullptr);
    EXPECT_TRUE (lcd.getPixelAt (40, 18).isOpaque());
    EXPECT_LT (lcd.getPixelAt (40, 18).getBrightness(), 0.1f) << "a dark field";
}
} // namespace velmora::theme
