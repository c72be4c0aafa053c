#include "panels/CursorReadout.h"

#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <cmath>
#include <cstdio>

namespace velmora
{
namespace
{
    constexpr float labelFontPx = 9.5f;
    constexpr float lineHeightPx = 11.0f;
    constexpr float paddingXPx = 4.0f;
    constexpr float paddingYPx = 2.0f;
    constexpr float besidePointerPx = 12.0f; // right of the pointer, clear of its line
    constexpr float abovePointerPx = 4.0f;
    constexpr float belowPointerPx = 20.0f; // below the pointer, clear of the arrow it draws
    constexpr float plateCornerPx = 3.0f;
    constexpr float plateAlpha = 0.85f;
    constexpr float secondaryAlpha = 0.75f;
    constexpr int numSizes = 7; // 100 % down to 70 % in steps of 5 %
    static_assert (1.0f - (numSizes - 1) * shareStep > smallestNumberShare - 1.0e-4f && 1.0f - numSizes * shareStep < smallestNumberShare);

    constexpr char emDashSlot = 0x7f; // the one character of a read-out beyond ASCII
    constexpr double a4Hz = 440.0;
    constexpr int a4Note = 69; // MIDI's numbering, C-1 = 0
    constexpr const char* noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    float shareOf (int sizeIndex) noexcept
    {
        return 1.0f - (float)sizeIndex * shareStep;
    }

    /** Glyphs and advances of the label font for the characters read-outs use, measured once, so a label is laid
        out without the framework's allocating layout. (The framework kerns only by a font's legacy kerning table,
        which the embedded fonts do not have, so a line's width is the sum of its advances.) */
    struct GlyphTable
    {
        std::array<juce::Font, numSizes> fonts;
        std::array<int, 128> glyph {};
        std::array<float, 128> advance {}; // at full size, the font's extra spacing included
        float ascent = 0.0f;

        GlyphTable()
        {
            const auto font = theme::labelFont (labelFontPx);
            for (int k = 0; k < numSizes; ++k)
                fonts[(size_t)k] = k == 0 ? font : font.withHeight (labelFontPx * shareOf (k));
            ascent = font.getAscent();

            const auto text = [] (int slot)
            { return slot == emDashSlot ? juce::String::charToString ((juce::juce_wchar)0x2014) : juce::String::charToString ((juce::juce_wchar)slot); };
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            // The framework appends to the arrays it is given.
            const auto measure = [&] (const juce::String& characters)
            {
                glyphs.clearQuick();
                offsets.clearQuick();
                font.getGlyphPositions (characters, glyphs, offsets);
            };
            glyph.fill (-1);
            for (int c = ' '; c <= emDashSlot; ++c)
            {
                measure (text (c));
                if (glyphs.size() == 1 && offsets.size() == 2)
                {
                    glyph[(size_t)c] = glyphs[0];
                    advance[(size_t)c] = offsets[1];
                }
            }
        }
    };

    const GlyphTable& glyphTable()
    {
        static const GlyphTable table;
        return table;
    }

    /** Calls visit (slot) for each character of a UTF-8 part: ASCII as itself, the em dash as emDashSlot, anything
        else skipped. */
    template <typename Visit>
    void forEachSlot (const char* text, Visit&& visit)
    {
        for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
        {
            if (*p < 0x80)
            {
                visit ((int)*p++);
                continue;
            }
            if (p[0] == 0xe2 && p[1] == 0x80 && p[2] == 0x94)
            {
                visit ((int)emDashSlot);
                p += 3;
                continue;
            }
            ++p;
            while ((*p & 0xc0) == 0x80)
                ++p;
        }
    }

    /** The parts of a line that a form keeps: 0 all, 1 without the unit, 2 the number alone. */
    template <typename Visit>
    void forEachPart (const ReadoutLine& line, int form, Visit&& visit)
    {
        bool first = true;
        const auto part = [&] (const char* text, bool secondary)
        {
            if (text[0] == 0)
                return;
            if (! first)
                visit ((int)' ', secondary);
            first = false;
            forEachSlot (text, [&] (int slot)
                { visit (slot, secondary); });
        };
        if (form < 2)
            part (line.label.data(), true);
        part (line.value.data(), false);
        if (form < 1)
            part (line.unit.data(), true);
    }

    float widthOf (const ReadoutLine& line, int form, float share)
    {
        const auto& table = glyphTable();
        auto width = 0.0f;
        forEachPart (line, form, [&] (int slot, bool)
            {
            if (table.glyph[(size_t)slot] >= 0)
                width += table.advance[(size_t)slot]; });
        return width * share;
    }

    void writeValue (ReadoutLine& line, const char* format, double value)
    {
        std::snprintf (line.value.data(), line.value.size(), format, value);
    }

    void copyPart (ReadoutChars& to, const char* text)
    {
        std::snprintf (to.data(), to.size(), "%s", text != nullptr ? text : "");
    }
} // namespace

ReadoutLine& CursorReadout::addLine (const char* label, const char* unit)
{
    auto& line = lines[(size_t)juce::jmin (numLines, maxLines - 1)];
    numLines = juce::jmin (numLines + 1, maxLines);
    line = {};
    copyPart (line.label, label);
    copyPart (line.unit, unit);
    return line;
}

juce::String CursorReadout::toText() const
{
    juce::StringArray text;
    for (int i = 0; i < numLines; ++i)
    {
        juce::StringArray parts;
        for (const auto* part : { lines[(size_t)i].label.data(), lines[(size_t)i].value.data(), lines[(size_t)i].unit.data() })
            if (part[0] != 0)
                parts.add (juce::String::fromUTF8 (part));
        text.add (parts.joinIntoString (" "));
    }
    return text.joinIntoString ("\n");
}

void writeFrequency (CursorReadout& readout, double frequencyHz)
{
    if (! (frequencyHz > 0.0) || ! std::isfinite (frequencyHz))
    {
        copyPart (readout.addLine().value, noValueUtf8);
        return;
    }
    if (frequencyHz < 999.5)
        writeValue (readout.addLine ("", "Hz"), "%.0f", frequencyHz);
    else
        writeValue (readout.addLine ("", "kHz"), "%.2f", frequencyHz / 1000.0);
}

void writeNote (CursorReadout& readout, double frequencyHz)
{
    if (! (frequencyHz > 0.0) || ! std::isfinite (frequencyHz))
        return;
    const auto note = a4Note + 12.0 * std::log2 (frequencyHz / a4Hz);
    const auto nearest = (int)std::lround (note);
    if (nearest < 0)
        return;
    const auto cents = (int)std::lround ((note - nearest) * 100.0);
    auto& line = readout.addLine ("", "ct");
    std::snprintf (line.value.data(), line.value.size(), "%s%d %s%d", noteNames[nearest % 12], nearest / 12 - 1, cents >= 0 ? "+" : "", cents);
}

void writeLevel (CursorReadout& readout, const char* label, float levelDb, const char* unit)
{
    const auto shown = std::isfinite (levelDb) && levelDb > lowestShownDb;
    writeDb (readout.addLine (label, shown ? unit : "").value, levelDb, 1);
}

void writeSecondsAgo (CursorReadout& readout, double secondsAgo, int decimals)
{
    if (! std::isfinite (secondsAgo))
    {
        copyPart (readout.addLine().value, noValueUtf8);
        return;
    }
    const auto scale = std::pow (10.0, decimals);
    const auto rounded = std::round (juce::jmax (0.0, secondsAgo) * scale) / scale;
    if (rounded == 0.0)
    {
        writeValue (readout.addLine ("", "s"), decimals == 1 ? "%.1f" : "%.2f", 0.0);
        return;
    }
    if (rounded >= 60.0)
    {
        auto& line = readout.addLine();
        const auto minutes = (int)(rounded / 60.0);
        std::snprintf (line.value.data(), line.value.size(), "-%d:%0*.*f", minutes, decimals + 3, decimals, rounded - 60.0 * minutes);
        return;
    }
    auto& line = readout.addLine ("", "s");
    std::snprintf (line.value.data(), line.value.size(), "-%.*f", decimals, rounded);
}

CursorLabel::CursorLabel()
{
    platePath.preallocateSpace (64);
}

void CursorLabel::clear() noexcept
{
    numGlyphs = 0;
    plate = {};
    sizeIndex = 0;
}

float CursorLabel::getShare() const noexcept
{
    return shareOf (sizeIndex);
}

void CursorLabel::layOut (const CursorReadout& readout, juce::Point<float> pointer, juce::Rectangle<float> content)
{
    clear();
    const auto& table = glyphTable();
    const auto room = content.getWidth() - 2.0f * paddingXPx;

    // Each line's form at full size, or the size its number alone needs; -1 for a line left out.
    std::array<int, CursorReadout::maxLines> forms {};
    int size = 0, numKept = 0;
    for (int i = 0; i < readout.numLines; ++i)
    {
        const auto& line = readout.lines[(size_t)i];
        forms[(size_t)i] = -1;
        for (int form = 0; form < 3 && forms[(size_t)i] < 0; ++form)
            if (widthOf (line, form, 1.0f) <= room)
                forms[(size_t)i] = form;
        for (int k = 1; k < numSizes && forms[(size_t)i] < 0; ++k)
            if (widthOf (line, 2, shareOf (k)) <= room)
            {
                forms[(size_t)i] = 2;
                size = juce::jmax (size, k);
            }
        numKept += forms[(size_t)i] >= 0 ? 1 : 0;
    }

    // Too many lines for the height: smaller first, then the last lines go.
    const auto heightOf = [] (int lines, int k)
    { return (float)lines * lineHeightPx * shareOf (k) + 2.0f * paddingYPx; };
    while (numKept > 0 && heightOf (numKept, size) > content.getHeight())
    {
        if (size < numSizes - 1)
        {
            ++size;
            continue;
        }
        for (auto i = readout.numLines - 1; i >= 0; --i)
            if (forms[(size_t)i] >= 0)
            {
                forms[(size_t)i] = -1;
                break;
            }
        --numKept;
    }
    if (numKept == 0)
        return;

    sizeIndex = size;
    const auto share = shareOf (size);
    auto width = 0.0f;
    for (int i = 0; i < readout.numLines; ++i)
        if (forms[(size_t)i] >= 0)
            width = juce::jmax (width, widthOf (readout.lines[(size_t)i], forms[(size_t)i], share));
    const auto plateWidth = std::ceil (width + 2.0f * paddingXPx);
    const auto plateHeight = std::ceil (heightOf (numKept, size));

    // Right of the pointer and above it; to the left near the right edge, below it near the top.
    auto x = pointer.x + besidePointerPx;
    if (x + plateWidth > content.getRight())
        x = pointer.x - besidePointerPx - plateWidth;
    auto y = pointer.y - abovePointerPx - plateHeight;
    if (y < content.getY())
        y = pointer.y + belowPointerPx;
    x = std::round (juce::jlimit (content.getX(), juce::jmax (content.getX(), content.getRight() - plateWidth), x));
    y = std::round (juce::jlimit (content.getY(), juce::jmax (content.getY(), content.getBottom() - plateHeight), y));
    plate = { x, y, plateWidth, plateHeight };

    const auto lineHeight = lineHeightPx * share;
    const auto textTop = (lineHeight - labelFontPx * share) / 2.0f;
    int row = 0;
    for (int i = 0; i < readout.numLines; ++i)
    {
        if (forms[(size_t)i] < 0)
            continue;
        auto penX = x + paddingXPx;
        const auto baseline = y + paddingYPx + (float)row * lineHeight + textTop + table.ascent * share;
        forEachPart (readout.lines[(size_t)i], forms[(size_t)i], [&] (int slot, bool secondary)
            {
            if (table.glyph[(size_t)slot] < 0 || numGlyphs >= maxGlyphs)
                return;
            glyphs[(size_t)numGlyphs++] = { table.glyph[(size_t)slot], penX, baseline, secondary, (char)slot, false };
            penX += table.advance[(size_t)slot] * share; });
        if (numGlyphs > 0)
            glyphs[(size_t)numGlyphs - 1].lineEnd = true;
        ++row;
    }

    platePath.clear();
    platePath.addRoundedRectangle (plate, plateCornerPx);
}

bool CursorLabel::sameAs (const CursorLabel& other) const noexcept
{
    if (numGlyphs != other.numGlyphs || plate != other.plate || sizeIndex != other.sizeIndex)
        return false;
    for (int i = 0; i < numGlyphs; ++i)
    {
        const auto& a = glyphs[(size_t)i];
        const auto& b = other.glyphs[(size_t)i];
        if (a.glyph != b.glyph || a.x != b.x || a.y != b.y || a.secondary != b.secondary)
            return false;
    }
    return true;
}

juce::String CursorLabel::getShownText() const
{
    juce::String text;
    for (int i = 0; i < numGlyphs; ++i)
    {
        const auto& glyph = glyphs[(size_t)i];
        text << (glyph.character == emDashSlot ? juce::String::charToString ((juce::juce_wchar)0x2014) : juce::String::charToString ((juce::juce_wchar)glyph.character));
        if (glyph.lineEnd && i < numGlyphs - 1)
            text << "\n";
    }
    return text;
}

void CursorLabel::draw (juce::Graphics& g) const
{
    if (plate.isEmpty())
        return;
    g.setColour (theme::fieldBackground.withAlpha (plateAlpha));
    g.fillPath (platePath);

    g.setFont (glyphTable().fonts[(size_t)sizeIndex]);
    auto& context = g.getInternalContext();
    for (const auto secondary : { false, true })
    {
        g.setColour (secondary ? theme::textSecondary.withAlpha (secondaryAlpha) : theme::textPrimary);
        for (int i = 0; i < numGlyphs; ++i)
            if (glyphs[(size_t)i].secondary == secondary && glyphs[(size_t)i].character != ' ')
                context.drawGlyph (glyphs[(size_t)i].glyph, juce::AffineTransform::translation (glyphs[(size_t)i].x, glyphs[(size_t)i].y));
    }
}
} // namespace velmora
