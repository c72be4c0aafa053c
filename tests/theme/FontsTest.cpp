#include "theme/Fonts.h"

#include "theme/LookAndFeel.h"

#include <gtest/gtest.h>

namespace velmora::theme
{
TEST (Fonts, TheFiveTypefacesLoadFromTheEmbeddedFonts)
{
    const auto& typefaces = getTypefaces();

    // Case: role, expected family, expected style
    const std::tuple<const juce::Typeface::Ptr&, const char*, const char*> cases[] = {
        { typefaces.regular, "Inter", "Regular" },
        { typefaces.medium, "Inter", "Medium" },
        { typefaces.semiBold, "Inter", "SemiBold" },
        { typefaces.displayMedium, "Space Grotesk", "Medium" },
        { typefaces.displayBold, "Space Grotesk", "Bold" },
    };
    for (const auto& [typeface, family, style] : cases)
    {
        SCOPED_TRACE (std::string (family) + " " + style);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), family);
        EXPECT_EQ (typeface->getStyle(), style);
        EXPECT_GT (juce::Font (typeface).getStringWidthFloat ("0123"), 0.0f) << "has glyphs";
    }
    EXPECT_EQ (&getTypefaces(), &typefaces) << "one shared set";
}

TEST (Fonts, HelpersPickTheirTypefaceHeightInPixelsAndSpacing)
{
    const auto& typefaces = getTypefaces();

    // Case: name, font, expected typeface, height in pixels, extra kerning
    const std::tuple<const char*, juce::Font, juce::Typeface*, float, float> cases[] = {
        { "uiFont", uiFont (13.0f), typefaces.regular.get(), 13.0f, 0.0f },
        { "uiFont medium", uiFont (12.0f, true), typefaces.medium.get(), 12.0f, 0.0f },
        { "displayFont", displayFont (20.0f), typefaces.displayMedium.get(), 20.0f, 0.0f },
        { "displayFont bold", displayFont (14.0f, true), typefaces.displayBold.get(), 14.0f, 0.0f },
        { "labelFont", labelFont (9.5f), typefaces.semiBold.get(), 9.5f, 0.1f },
        { "numberFont", numberFont (11.0f), typefaces.displayMedium.get(), 11.0f, 0.04f },
    };
    for (const auto& [name, font, typeface, heightPx, kerning] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (font.getTypefacePtr().get(), typeface);
        EXPECT_FLOAT_EQ (font.getHeight(), heightPx);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), kerning);
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
    }
}

TEST (Fonts, TheLookAndFeelMakesInterRegularTheDefaultSansSerif)
{
    LookAndFeel lookAndFeel;
    const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (12.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface.get(), getTypefaces().regular.get());
}
} // namespace velmora::theme
