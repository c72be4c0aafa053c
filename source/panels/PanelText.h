#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

namespace velmora
{
/** Room for any read-out text a panel shows, in UTF-8 bytes with the terminating zero. */
constexpr size_t readoutCapacity = 48;

/** A read-out's text as UTF-8 bytes, built without allocating. */
using ReadoutChars = std::array<char, readoutCapacity>;

/** The em dash every read-out shows for a missing value, as UTF-8. */
constexpr const char* noValueUtf8 = "\xe2\x80\x94";

/** Read-outs show levels at or below this, in dB, as the em dash. */
constexpr float lowestShownDb = -200.0f;

/** Writes x as juce::String (x, decimals) writes it when x is finite and above -200, else the em dash; returns
    text. Never allocates, so a panel can build the text on every frame and lay it out only when it changes. */
const char* writeDb (ReadoutChars& text, float x, int decimals) noexcept;

/** The smallest share of its font's height a number that does not fit is drawn at, before it is left out. */
constexpr float smallestNumberShare = 0.7f;
/** The steps a number is drawn smaller in, from its whole size down to smallestNumberShare. */
constexpr float shareStep = 0.05f;

/** No limit on where a text may lie besides its own box. */
inline constexpr juce::Range<float> anywhere { -1.0e9f, 1.0e9f };

/**
    A read-out as its parts: a number, with an optional unit after it and optional words before it (before) or
    after the unit (after). Each part is UTF-8; an empty part is left out. A number is never cut: when the whole
    does not fit, the unit is dropped first, then the words, then the number is drawn smaller, down to
    smallestNumberShare of its size, and only then it is left out.
*/
struct ReadoutParts
{
    const char* value = "";
    const char* unit = "";
    const char* before = "";
    const char* after = "";
};

/** What fitNumber chose: the text to draw (empty to leave it out) and the share of the font's height to draw it at. */
struct FittedText
{
    juce::String text;
    float share = 1.0f;
};

/** Whether text fits box at font, as a line the framework would not curtail, and lies inside limits where
    justification places it in box. */
bool textFits (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box, juce::Justification justification,
    juce::Range<float> limits);

/** The first of the read-out's forms (all parts; without the unit; the number alone; the number smaller, down to
    smallestNumberShare) that fits box at font, and lies inside limits (a horizontal span, such as the panel's
    visible width) where justification places it in box; an empty text when none does. Message thread. */
FittedText fitNumber (const ReadoutParts& parts, const juce::Font& font, juce::Rectangle<float> box,
    juce::Justification justification, juce::Range<float> limits);

/**
    Lines of text laid out once and drawn on every frame without laying them out again: scale labels, captions and
    read-outs. Each text keeps its own font, box and justification, as juce::Graphics::drawText would place it.
    Message thread.
*/
class TextBlock
{
public:
    /** Removes every text. */
    void clear();

    /** Adds text on one line in box, cut short with an ellipsis when useEllipsis is set and it does not fit. For
        words: a number goes to addNumber. */
    void add (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
        juce::Justification justification, bool useEllipsis = true);

    /** Adds a number on one line in box as fitNumber fits it: whole, smaller, or not at all, never cut. */
    void addNumber (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
        juce::Justification justification, juce::Range<float> limits);

    /** Draws every text in the current colour. */
    void draw (juce::Graphics& g) const;

    /** Draws every text moved by transform, in the current colour. */
    void draw (juce::Graphics& g, const juce::AffineTransform& transform) const;

    /** Width in pixels of the box around all glyphs, whitespace included; 0 when empty. */
    float getWidth() const;

private:
    juce::GlyphArrangement glyphs;
    juce::Font lastFont;
};

/**
    One changing read-out on one line, laid out again only when its parts or its box change: showing what it
    already shows lays nothing out and allocates nothing. It is fitted as fitNumber fits it, so a number is never
    cut. Message thread.
*/
class Readout
{
public:
    /** Sets the font, box, justification and the horizontal span the text must stay inside, and lays out the
        current read-out again. */
    void setLayout (const juce::Font& font, juce::Rectangle<float> box, juce::Justification justification,
        juce::Range<float> limits = anywhere);

    /** Shows a bare number (UTF-8); returns true when it differs from what was shown before. */
    bool show (const char* value);

    /** Shows a read-out with its unit and words; returns true when it differs from what was shown before. */
    bool show (const ReadoutParts& parts);

    /** Whether the read-out is drawn whole, at its font's size (not smaller, nor without a part, nor left out). */
    bool isWhole() const noexcept { return whole; }

    /** Whether there is a read-out to show but no room for any form of it, so nothing is drawn. */
    bool isLeftOut() const noexcept { return leftOut; }

    /** Draws the text in the current colour. */
    void draw (juce::Graphics& g) const { block.draw (g); }

    /** Draws the text moved by transform, in the current colour. */
    void draw (juce::Graphics& g, const juce::AffineTransform& transform) const { block.draw (g, transform); }

    /** Width in pixels of the laid-out text, whitespace included. */
    float getWidth() const noexcept { return width; }

private:
    void layOut();

    // The parts as last shown, one after another with their terminating zeros.
    std::array<char, 4 * readoutCapacity> shown {};
    juce::Font font;
    juce::Rectangle<float> box;
    juce::Justification justification { juce::Justification::left };
    juce::Range<float> limits = anywhere;
    TextBlock block;
    float width = 0.0f;
    bool whole = true;
    bool leftOut = false;
};
} // namespace velmora
