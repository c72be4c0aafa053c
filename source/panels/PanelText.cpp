#include "panels/PanelText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace velmora
{
const char* writeDb (ReadoutChars& text, float x, int decimals) noexcept
{
    // juce::String (x, decimals) prints through a stream in fixed notation, which rounds exactly as %.*f does.
    if (std::isfinite (x) && x > lowestShownDb)
        std::snprintf (text.data(), text.size(), "%.*f", decimals, (double)x);
    else
        std::snprintf (text.data(), text.size(), "%s", noValueUtf8);
    return text.data();
}

void TextBlock::clear()
{
    glyphs.clear();
}

void TextBlock::add (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
    juce::Justification justification, bool useEllipsis)
{
    // The same placement as juce::Graphics::drawText.
    const auto start = glyphs.getNumGlyphs();
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, box.getWidth(), useEllipsis);
    glyphs.justifyGlyphs (start, glyphs.getNumGlyphs() - start, box.getX(), box.getY(), box.getWidth(),
        box.getHeight(), justification);
    lastFont = font;
}

void TextBlock::draw (juce::Graphics& g) const
{
    draw (g, {});
}

void TextBlock::draw (juce::Graphics& g, const juce::AffineTransform& transform) const
{
    if (glyphs.getNumGlyphs() == 0)
        return;
    // With the context already on the glyphs' font the arrangement need not save and restore the state.
    g.setFont (lastFont);
    glyphs.draw (g, transform);
}

float TextBlock::getWidth() const
{
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void Readout::setLayout (const juce::Font& newFont, juce::Rectangle<float> newBox, juce::Justification newJustification,
    bool ellipsis)
{
    font = newFont;
    box = newBox;
    justification = newJustification;
    useEllipsis = ellipsis;
    layOut();
}

bool Readout::show (const char* utf8)
{
    if (std::strncmp (shown.data(), utf8, shown.size() - 1) == 0)
        return false;
    std::strncpy (shown.data(), utf8, shown.size() - 1);
    layOut();
    return true;
}

void Readout::layOut()
{
    block.clear();
    if (shown[0] != 0)
        block.add (juce::String::fromUTF8 (shown.data()), font, box, justification, useEllipsis);
    width = block.getWidth();
}
} // namespace velmora
