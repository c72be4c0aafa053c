#include "panels/PanelText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace velmora
{
namespace
{
    constexpr float curtailSlackPx = 1.0f; // the framework curtails a line only beyond its box plus a pixel

    void append (juce::String& text, const char* part)
    {
        if (part == nullptr || part[0] == 0)
            return;
        if (text.isNotEmpty())
            text << " ";
        text << juce::String::fromUTF8 (part);
    }

    juce::String joined (const char* before, const char* value, const char* unit, const char* after)
    {
        juce::String text;
        for (const auto* part : { before, value, unit, after })
            append (text, part);
        return text;
    }

} // namespace

bool textFits (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box, juce::Justification justification,
    juce::Range<float> limits)
{
    const auto width = font.getStringWidthFloat (text);
    if (width > box.getWidth() + curtailSlackPx)
        return false;
    auto left = box.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        left += (box.getWidth() - width) / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        left = box.getRight() - width;
    return left >= limits.getStart() && left + width <= limits.getEnd();
}

FittedText fitNumber (const ReadoutParts& parts, const juce::Font& font, juce::Rectangle<float> box,
    juce::Justification justification, juce::Range<float> limits)
{
    for (const auto& form : { joined (parts.before, parts.value, parts.unit, parts.after), joined (parts.before, parts.value, "", parts.after),
             joined ("", parts.value, "", "") })
        if (form.isNotEmpty() && textFits (form, font, box, justification, limits))
            return { form, 1.0f };

    const auto value = joined ("", parts.value, "", "");
    if (value.isEmpty())
        return {};
    // From just under full size down to the smallest share, in even steps, so equal numbers shrink alike.
    for (auto step = 1; 1.0f - (float)step * shareStep >= smallestNumberShare - 1.0e-4f; ++step)
    {
        const auto share = 1.0f - (float)step * shareStep;
        if (textFits (value, font.withHeight (font.getHeight() * share), box, justification, limits))
            return { value, share };
    }
    return {};
}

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

void TextBlock::addNumber (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
    juce::Justification justification, juce::Range<float> limits)
{
    const auto value = text.toStdString();
    const auto fitted = fitNumber ({ value.c_str() }, font, box, justification, limits);
    if (fitted.text.isEmpty())
        return;
    add (fitted.text, fitted.share == 1.0f ? font : font.withHeight (font.getHeight() * fitted.share), box, justification, false);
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
    juce::Range<float> newLimits)
{
    font = newFont;
    box = newBox;
    justification = newJustification;
    limits = newLimits;
    layOut();
}

bool Readout::show (const char* value)
{
    return show (ReadoutParts { value });
}

bool Readout::show (const ReadoutParts& parts)
{
    // The four parts one after another, each cut to a read-out's room, so a comparison allocates nothing.
    std::array<char, 4 * readoutCapacity> next {};
    size_t at = 0;
    for (const auto* part : { parts.value, parts.unit, parts.before, parts.after })
    {
        const auto length = part != nullptr ? juce::jmin (std::strlen (part), readoutCapacity - 1) : (size_t)0;
        if (length > 0)
            std::memcpy (next.data() + at, part, length);
        at += length + 1;
    }
    if (next == shown)
        return false;
    shown = next;
    layOut();
    return true;
}

void Readout::layOut()
{
    const auto* value = shown.data();
    const auto* unit = value + std::strlen (value) + 1;
    const auto* before = unit + std::strlen (unit) + 1;
    const auto* after = before + std::strlen (before) + 1;
    block.clear();
    whole = true;
    leftOut = false;
    if (value[0] != 0)
    {
        const auto fitted = fitNumber ({ value, unit, before, after }, font, box, justification, limits);
        whole = fitted.share == 1.0f && fitted.text == joined (before, value, unit, after);
        leftOut = fitted.text.isEmpty();
        if (fitted.text.isNotEmpty())
            block.add (fitted.text, fitted.share == 1.0f ? font : font.withHeight (font.getHeight() * fitted.share), box, justification, false);
    }
    width = block.getWidth();
}
} // namespace velmora
