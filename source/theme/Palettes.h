#pragma once

#include "processor/StateLimits.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmora::theme
{
/** One named colour set. The ten colours follow the name in this order (ramp 0..4, accents 1..3, highlight,
    panelBase), so they can be read as a list of ten. */
struct Palette
{
    /** Display name for the palette menu and button. */
    const char* name;

    /** The level ramp, darkest (0) to brightest (4); the stops of rampColourAt. */
    std::array<juce::Colour, 5> ramp;

    /** Low end of the spectrum's frequency sweep; the oscilloscope's first channel. */
    juce::Colour accent1;

    /** Middle of the spectrum's frequency sweep. */
    juce::Colour accent2;

    /** High end of the spectrum's frequency sweep; the oscilloscope's second channel. */
    juce::Colour accent3;

    /** Main highlight: panel glow, waveform, markers. */
    juce::Colour highlight;

    /** Near-black body colour of every panel. */
    juce::Colour panelBase;
};

/** Every palette in menu order, as many as a saved "palette" can choose (numPalettes); index 0 is the default of a
    new instance. Read-only, any thread. */
extern const std::array<Palette, numPalettes> palettes;

/** The palette at index clamped to 0..numPalettes - 1, so a damaged index still draws. Any thread. */
const Palette& getPalette (int index);

/** The colour at position t along the palette's ramp: t = 0, 0.25 .. 1 give ramp[0] .. ramp[4] exactly, positions
    between them interpolate, t below 0 or not finite gives ramp[0] and t above 1 gives ramp[4]. Any thread. */
juce::Colour rampColourAt (const Palette& palette, float t);

/** A width x height ARGB image, transparent outside a pill filled with the palette's ramp[1] .. ramp[4] from left
    to right. Message thread. */
juce::Image makePaletteSwatch (const Palette& palette, int width, int height);

// Fixed theme colours, the same under every palette.

/** ResizableWindow background. */
inline const juce::Colour windowBackground { 0xff1d2024 };
/** Top of raised button gradients; scrollbar thumb. */
inline const juce::Colour surfaceHigh { 0xff4b5158 };
/** Bottom of raised button gradients. */
inline const juce::Colour surfaceLow { 0xff2b2f34 };
/** Thin outlines of menus, tooltips, alert windows and combo boxes; the track of rotary knobs. */
inline const juce::Colour outline { 0xff16181b };
/** Background of text fields, combo boxes and sunken read-out boxes. */
inline const juce::Colour fieldBackground { 0xff0e1113 };
/** Background of popup menus, tooltips and alert windows. */
inline const juce::Colour popupBackground { 0xff24282c };
/** Primary text: labels, menu items, button text, read-outs. */
inline const juce::Colour textPrimary { 0xffeef0f1 };
/** Secondary text: scale labels, captions, toggle-button text, combo-box arrows. */
inline const juce::Colour textSecondary { 0xffb9bec4 };
/** Muted text: menu section headers, disabled button text, hovered scrollbar thumb. */
inline const juce::Colour textMuted { 0xff858c94 };
/** The UI accent: menu highlight, default tint of knobs and primary buttons, hovered resizer. */
inline const juce::Colour accent { 0xffe0673f };
/** Knob pointer while the knob is dragged. */
inline const juce::Colour accentBright { 0xffffa36b };
/** Editable values: slider text boxes, text editors, caret, combo-box text, toggle-button lamp. */
inline const juce::Colour valueText { 0xffffbf5e };
/** Keyboard-focus rings; text selection at alpha 0.4. */
inline const juce::Colour focus { 0xff79b8e6 };
/** Over and clip warnings in the panels. */
inline const juce::Colour warningRed { 0xffff4d5e };
} // namespace velmora::theme
