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

    /** Adds text on one line in box, cut short with an ellipsis when useEllipsis is set and it does not fit. */
    void add (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
        juce::Justification justification, bool useEllipsis = true);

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
    One line of changing text, laid out again only when the text or its box changes: showing the text it already
    shows lays nothing out and allocates nothing. Message thread.
*/
class Readout
{
public:
    /** Sets the font, box and justification and lays out the current text again. */
    void setLayout (const juce::Font& font, juce::Rectangle<float> box, juce::Justification justification,
        bool useEllipsis = true);

    /** Shows text (UTF-8); returns true when it differs from the text shown before. */
    bool show (const char* utf8);

    /** Draws the text in the current colour. */
    void draw (juce::Graphics& g) const { block.draw (g); }

    /** Draws the text moved by transform, in the current colour. */
    void draw (juce::Graphics& g, const juce::AffineTransform& transform) const { block.draw (g, transform); }

    /** Width in pixels of the laid-out text, whitespace included. */
    float getWidth() const noexcept { return width; }

private:
    void layOut();

    ReadoutChars shown {};
    juce::Font font;
    juce::Rectangle<float> box;
    juce::Justification justification { juce::Justification::left };
    bool useEllipsis = true;
    TextBlock block;
    float width = 0.0f;
};
} // namespace velmora
