#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** The header button that shows the current palette as a swatch and its name. Message thread. */
class PaletteButton : public juce::Button
{
public:
    /** A button named "Palette". Message thread. */
    PaletteButton();

    /** The palette index shown; the editor keeps it equal to the context's palette. */
    int palette = 0;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    /** The swatch image, rebuilt only when the palette changes: the header repaints at 60 Hz. */
    juce::Image swatchCache;
    int swatchPalette = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaletteButton)
};
} // namespace velmora
