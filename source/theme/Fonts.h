#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::theme
{
/** The five embedded typefaces: Inter Regular, Medium and SemiBold, Space Grotesk Medium and Bold. */
struct Typefaces
{
    /** Inter Regular: UI text, menus, tooltips, the default sans-serif. */
    juce::Typeface::Ptr regular;
    /** Inter Medium: toggle buttons, emphasised UI text. */
    juce::Typeface::Ptr medium;
    /** Inter SemiBold: text buttons and panel titles. */
    juce::Typeface::Ptr semiBold;
    /** Space Grotesk Medium: numbers and scale labels. */
    juce::Typeface::Ptr displayMedium;
    /** Space Grotesk Bold: the title and large read-outs. */
    juce::Typeface::Ptr displayBold;
};

/** The one shared set of typefaces, built from the embedded fonts on first call (thread-safe) and kept until the
    module unloads. */
const Typefaces& getTypefaces();

/** A font of typeface whose height (ascent plus descent) is height pixels, with no extra kerning; the default
    sans-serif for a null typeface. Message thread. */
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height);

/** Inter Regular, or Inter Medium when medium is true, at height pixels. */
juce::Font uiFont (float height, bool medium = false);

/** Space Grotesk Medium, or Space Grotesk Bold when bold is true, at height pixels. */
juce::Font displayFont (float height, bool bold = false);

/** Inter SemiBold at height pixels, slightly spaced out for small titles. */
juce::Font labelFont (float height);

/** Space Grotesk Medium at height pixels with a little extra spacing, for numbers and scales. */
juce::Font numberFont (float height);
} // namespace velmora::theme
