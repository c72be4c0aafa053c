#pragma once

#include "panels/PanelText.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmora
{
/** One line of a pointer read-out: a number with an optional label before it and an optional unit after it, each
    UTF-8. */
struct ReadoutLine
{
    ReadoutChars label {}, value {}, unit {};
};

/** What a panel reads under the pointer: the lines of its label, most important first, and the thin lines that
    mark the place read. Built without allocating. */
struct CursorReadout
{
    /** The most lines a label holds. */
    static constexpr int maxLines = 4;

    std::array<ReadoutLine, maxLines> lines {};
    int numLines = 0;
    /** Up to two thin marks in the panel's coordinates (a vertical line, and a horizontal one for a crosshair);
        empty for none. */
    std::array<juce::Rectangle<float>, 2> marks {};

    /** Appends an empty line with this label and unit (both may be empty) and returns it, for its value; the last
        line again when all are taken. */
    ReadoutLine& addLine (const char* label = "", const char* unit = "");

    /** The lines as text, each "label value unit" without the empty parts, one per line. Allocates. */
    juce::String toText() const;
};

/** Writes a frequency: whole Hz below 1 kHz ("440" "Hz"), kHz with two decimals above ("1.00" "kHz"). */
void writeFrequency (CursorReadout& readout, double frequencyHz);

/** Writes the nearest note of equal temperament (A4 = 440 Hz) with its octave and its distance in cents, as
    "A4 +2" "ct"; nothing below the lowest note. */
void writeNote (CursorReadout& readout, double frequencyHz);

/** Writes a level with one decimal and its unit ("-12.3" "dB"), or the em dash without a unit when there is none
    (not finite, or at -200 or below). */
void writeLevel (CursorReadout& readout, const char* label, float levelDb, const char* unit);

/** Writes how long ago a moment was, in seconds with the decimals given ("-12.4" "s"); a minute or more as minutes
    and seconds ("-1:23.4"); "0.0" for now. The em dash for a time that is not known. */
void writeSecondsAgo (CursorReadout& readout, double secondsAgo, int decimals);

/**
    The label of a pointer read-out: its lines on a translucent plate beside the pointer, flipped to the other side
    near an edge and kept inside the content. A line that does not fit loses its unit first, then its label; then
    the label is drawn smaller, down to smallestNumberShare of its size; only then is a line left out. Laid out and
    drawn without allocating, so it can follow the pointer and its values on every refresh. Message thread.
*/
class CursorLabel
{
public:
    CursorLabel();

    /** Lays out readout's lines beside pointer, inside content (both in the panel's coordinates). */
    void layOut (const CursorReadout& readout, juce::Point<float> pointer, juce::Rectangle<float> content);

    /** Removes the label. */
    void clear() noexcept;

    /** Whether it shows the same text at the same size in the same place as other. */
    bool sameAs (const CursorLabel& other) const noexcept;

    /** The plate, in the panel's coordinates; empty when nothing is shown. */
    juce::Rectangle<float> getPlate() const noexcept { return plate; }

    /** The share of the font's size the lines are drawn at (1 when whole). */
    float getShare() const noexcept;

    /** The text drawn, one line per line shown, as it reads (without the parts left out). Allocates. */
    juce::String getShownText() const;

    /** Draws the plate and the text. */
    void draw (juce::Graphics& g) const;

private:
    static constexpr int maxGlyphs = CursorReadout::maxLines * (int)(3 * readoutCapacity);

    struct Glyph
    {
        int glyph = 0;
        float x = 0.0f, y = 0.0f;
        bool secondary = false; // a label or a unit, drawn dimmer than the number
        char character = 0; // what it shows, for getShownText (the em dash as 0x7f)
        bool lineEnd = false;
    };

    std::array<Glyph, (size_t)maxGlyphs> glyphs {};
    int numGlyphs = 0;
    juce::Rectangle<float> plate;
    int sizeIndex = 0;
    juce::Path platePath; // kept, so rebuilding it reuses its storage
};
} // namespace velmora
