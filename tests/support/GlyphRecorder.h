#pragma once

#include "support/NullGraphicsContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>
#include <vector>

namespace velmora::test
{
/**
    A graphics context that draws nothing, as NullGraphicsContext, and records every glyph it is asked to draw with
    its place (after the origin and the transforms) and the character it stands for, so a test reads the text a
    paint drew, not its pixels. Text painted into a picture of its own (a cached label, the titles) is not seen.
*/
class GlyphRecorder final : public NullGraphicsContext
{
public:
    /** One glyph drawn: the character (0 when it is none the recorder knows), its left edge and advance, and its
        baseline, in the context's own pixels. */
    struct Glyph
    {
        juce::juce_wchar character = 0;
        float left = 0.0f, width = 0.0f, baseline = 0.0f;
    };

    /** A line of glyphs drawn one after another on one baseline, each starting where or after the last ends. */
    struct Run
    {
        juce::String text;
        float left = 0.0f, right = 0.0f, baseline = 0.0f;
    };

    void setOrigin (juce::Point<int> o) override { state.transform = juce::AffineTransform::translation ((float)o.x, (float)o.y).followedBy (state.transform); }
    void addTransform (const juce::AffineTransform& t) override { state.transform = t.followedBy (state.transform); }
    float getPhysicalPixelScaleFactor() override { return std::sqrt (std::abs (state.transform.getDeterminant())); }
    void saveState() override { saved.push_back (state); }
    void restoreState() override
    {
        if (! saved.empty())
        {
            state = saved.back();
            saved.pop_back();
        }
    }
    void setFont (const juce::Font& f) override { state.font = f; }
    const juce::Font& getFont() override { return state.font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& known = charactersOf (state.font);
        const auto found = known.find (glyphNumber);
        const auto place = t.followedBy (state.transform);
        const auto magnification = std::sqrt (std::abs (place.getDeterminant()));
        Glyph glyph;
        glyph.left = place.getTranslationX();
        glyph.baseline = place.getTranslationY();
        if (found != known.end())
        {
            glyph.character = found->second.first;
            glyph.width = found->second.second * magnification;
        }
        glyphs.push_back (glyph);
    }

    /** Every glyph drawn, in order. */
    std::vector<Glyph> glyphs;

    /** The glyphs as runs of text: a glyph joins the run before it when it lies on the same baseline and starts at
        or after the last one's left edge, within a space's width of its end (a gap reads as a space). */
    std::vector<Run> runs() const
    {
        std::vector<Run> result;
        for (const auto& glyph : glyphs)
        {
            const auto joins = ! result.empty() && std::abs (result.back().baseline - glyph.baseline) < 0.5f
                && glyph.left >= result.back().left && glyph.left <= result.back().right + 4.0f;
            if (! joins)
                result.push_back ({ {}, glyph.left, glyph.left, glyph.baseline });
            else if (glyph.left > result.back().right + 1.0f)
                result.back().text += " "; // spaces draw no glyph
            result.back().text += glyph.character != 0 ? juce::String::charToString (glyph.character) : juce::String ("?");
            result.back().right = juce::jmax (result.back().right, glyph.left + glyph.width);
        }
        return result;
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Font font;
    };

    /** Glyph number to character and advance (at the font's size) for the characters read-outs and labels use. */
    const std::map<int, std::pair<juce::juce_wchar, float>>& charactersOf (const juce::Font& drawnFont)
    {
        const auto key = drawnFont.getTypefaceName() + drawnFont.getTypefaceStyle() + juce::String (drawnFont.getHeight()) + juce::String (drawnFont.getExtraKerningFactor());
        auto& known = fonts[key];
        if (known.empty())
        {
            juce::String characters;
            for (juce::juce_wchar c = 32; c < 127; ++c)
                characters += juce::String::charToString (c);
            characters += juce::String::charToString ((juce::juce_wchar)0x2014);
            characters += juce::String::charToString ((juce::juce_wchar)0x00b7);
            for (const auto c : characters)
            {
                juce::Array<int> numbers;
                juce::Array<float> offsets;
                drawnFont.getGlyphPositions (juce::String::charToString (c), numbers, offsets);
                if (numbers.size() == 1 && offsets.size() == 2)
                    known.emplace (numbers[0], std::make_pair (c, offsets[1]));
            }
        }
        return known;
    }

    State state;
    std::vector<State> saved;
    std::map<juce::String, std::map<int, std::pair<juce::juce_wchar, float>>> fonts;
};
} // namespace velmora::test
