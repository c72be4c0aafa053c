#include "render/SoftwareRendererPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Everything here reproduces what JUCE's software renderer does, decision for decision, and reads or writes its
// protected and private parts: the saved state stack, an edge table's storage. Both are right only for the version
// it was read from and checked against (tests/render, also under AddressSanitizer). After a framework update,
// compare the renderer's sources with the ones named here and run those tests before moving this fence; or
// configure with -DVELMORA_RENDERER_FAST_PATHS=OFF.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
    "the renderer's fast paths were checked against JUCE 7.0.5 only");

namespace velmora::renderer
{
namespace
{
    using RendererState = juce::RenderingHelpers::SoftwareRendererSavedState;
    using RectangleListRegion = juce::RenderingHelpers::ClipRegions<RendererState>::RectangleListRegion;
    using EdgeTableRegion = juce::RenderingHelpers::ClipRegions<RendererState>::EdgeTableRegion;

    // The renderer keeps its current state (target image, clip, transform, opacity) in a protected stack; a pointer
    // to that member formed through a derived class reads it without changing anything.
    struct RendererAccess final : juce::LowLevelGraphicsSoftwareRenderer
    {
        static RendererState* currentState (juce::LowLevelGraphicsContext& context)
        {
            auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
            return renderer != nullptr ? &*(renderer->*(&RendererAccess::stack)) : nullptr;
        }
    };

    constexpr std::uint32_t componentMask = 0x00ff00ff;

    // The renderer's own numbers (EdgeTableFillers::ImageFill, SavedStateBase::renderImage).
    constexpr int nearlyOpaque = 0xfe; // a run at this level or above is drawn as an opaque one
    constexpr std::uint32_t wholeAlpha = 0x100; // blend (src, 256) is blend (src)
    constexpr float translationTolerance = 0.002f; // how far from 1 and 0 a transform's scale and shear may be
    constexpr int subPixelBits = 8, subPixels = 1 << subPixelBits; // a translation in 256ths of a pixel...
    constexpr int resampledFraction = 224; // ...with any of these bits set is resampled, not rounded

    // juce::PixelARGB's blends on its packed value, two components to a 32-bit word.
    inline std::uint32_t clampComponents (std::uint32_t x) noexcept
    {
        return (x | (0x01000100u - ((x >> 8) & componentMask))) & componentMask;
    }

    inline std::uint32_t blendOver (std::uint32_t dest, std::uint32_t rb, std::uint32_t ag) noexcept
    {
        const auto alpha = 0x100u - (ag >> 16);
        rb += ((dest & componentMask) * alpha >> 8) & componentMask;
        ag += (((dest >> 8) & componentMask) * alpha >> 8) & componentMask;
        return clampComponents (rb) | (clampComponents (ag) << 8);
    }

    /** PixelARGB::blend (src). */
    inline std::uint32_t blend (std::uint32_t dest, std::uint32_t src) noexcept
    {
        return blendOver (dest, src & componentMask, (src >> 8) & componentMask);
    }

    /** PixelARGB::blend (src, extraAlpha). */
    inline std::uint32_t blend (std::uint32_t dest, std::uint32_t src, std::uint32_t extraAlpha) noexcept
    {
        return blendOver (dest, (extraAlpha * (src & componentMask) >> 8) & componentMask,
            (extraAlpha * ((src >> 8) & componentMask) >> 8) & componentMask);
    }

#if defined(__GNUC__)
    using Words = std::uint32_t __attribute__ ((vector_size (16)));
    using Lanes = std::uint16_t __attribute__ ((vector_size (16)));

    /** blend (src, extraAlpha) on four pixels at once. Every product of the packed form stays below 2^16, so each
        component can be worked in a 16-bit lane: the same numbers, twice as many to an instruction, and without the
        32-bit multiplies that the baseline instruction set lacks. */
    inline Words blendFour (Words dest, Words src, Lanes extra) noexcept
    {
        const Words mask = { componentMask, componentMask, componentMask, componentMask };
        const auto rb = ((Lanes)(src & mask) * extra) >> 8;
        const auto ag = ((Lanes)((src >> 8) & mask) * extra) >> 8;
        const auto alpha = 0x100u - ((Words)ag >> 16);
        const auto alphas = (Lanes)(alpha | (alpha << 16));
        const auto clamp = [] (Lanes x)
        { return (x | (Lanes {} - (x >> 8))) & 0xff; };
        const auto outRb = clamp (rb + (((Lanes)(dest & mask) * alphas) >> 8));
        const auto outAg = clamp (ag + (((Lanes)((dest >> 8) & mask) * alphas) >> 8));
        return (Words)outRb | ((Words)outAg << 8);
    }
#endif

    /** blend (src, extraAlpha) along a row; an extraAlpha of 256 is blend (src). */
    void blendRow (std::uint32_t* __restrict dest, const std::uint32_t* __restrict src, int width, std::uint32_t extraAlpha) noexcept
    {
        int i = 0;
#if defined(__GNUC__)
        const auto e = (std::uint16_t)extraAlpha;
        const Lanes extra = { e, e, e, e, e, e, e, e };
        for (; i + 4 <= width; i += 4)
        {
            Words d, s;
            std::memcpy (&d, dest + i, sizeof (d));
            std::memcpy (&s, src + i, sizeof (s));
            d = blendFour (d, s, extra);
            std::memcpy (dest + i, &d, sizeof (d));
        }
#endif
        for (; i < width; ++i)
            dest[i] = blend (dest[i], src[i], extraAlpha);
    }

    // An ARGB image's pixels are read as their packed words; an RGB pixel is widened to one.
    inline std::uint32_t packedOf (std::uint32_t p) noexcept
    {
        return p;
    }

    inline std::uint32_t packedOf (const juce::PixelRGB& p) noexcept
    {
        return p.getNativeARGB();
    }

    /** blend (src) for each pixel of a run. An opaque pixel's blend is the pixel itself (what it adds of the target
        is shifted out), so stretches of opaque pixels, the usual case, are copied; an RGB pixel is always opaque. */
    template <typename SourcePixel>
    void copySpan (std::uint32_t* __restrict dest, const SourcePixel* __restrict src, int width) noexcept
    {
        if constexpr (std::is_same_v<SourcePixel, juce::PixelRGB>)
        {
            int i = 0;
#if JUCE_LITTLE_ENDIAN && ! JUCE_ANDROID
            // Four pixels are three words where a pixel is blue, green, red in memory: each pixel's three bytes are
            // already where its packed word (blue lowest) keeps them.
            constexpr bool bgrInMemory = juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2;
            const auto* bytes = reinterpret_cast<const std::uint8_t*> (src);
            for (; bgrInMemory && i + 4 <= width; i += 4)
            {
                std::uint32_t w[3];
                std::memcpy (w, bytes + 3 * i, sizeof (w));
                dest[i] = w[0] | 0xff000000u;
                dest[i + 1] = (w[0] >> 24) | (w[1] << 8) | 0xff000000u;
                dest[i + 2] = (w[1] >> 16) | (w[2] << 16) | 0xff000000u;
                dest[i + 3] = (w[2] >> 8) | 0xff000000u;
            }
#endif
            for (; i < width; ++i)
                dest[i] = packedOf (src[i]);
        }
        else
        {
            constexpr int chunk = 64; // long enough for the copy to pay, short enough that one translucent pixel costs little
            int copyFrom = 0; // the opaque stretch not yet copied starts here
            const auto copyUpTo = [&] (int end)
            {
                std::memcpy (dest + copyFrom, src + copyFrom, (size_t)(end - copyFrom) * sizeof (std::uint32_t));
            };
            for (int start = 0; start < width; start += chunk)
            {
                const auto end = juce::jmin (start + chunk, width);
                std::uint32_t all = 0xffffffffu;
                for (int i = start; i < end; ++i)
                    all &= src[i];
                if ((all >> 24) == 0xffu)
                    continue;
                copyUpTo (start);
                blendRow (dest + start, src + start, end - start, wholeAlpha);
                copyFrom = end;
            }
            copyUpTo (width);
        }
    }

    template <typename SourcePixel>
    void blendSpan (std::uint32_t* __restrict dest, const SourcePixel* __restrict src, int width, std::uint32_t extraAlpha) noexcept
    {
        if constexpr (std::is_same_v<SourcePixel, std::uint32_t>)
            blendRow (dest, src, width, extraAlpha);
        else
            for (int i = 0; i < width; ++i)
                dest[i] = blend (dest[i], packedOf (src[i]), extraAlpha);
    }

    /** The renderer's image fill (EdgeTableFillers::ImageFill) for an ARGB target, decision for decision, with its
        per-pixel loops replaced by the spans above. A tiled fill repeats the image in both directions. */
    template <typename SourcePixel>
    struct SpanFiller
    {
        SpanFiller (const juce::Image::BitmapData& destToUse, const juce::Image::BitmapData& srcToUse, int alpha,
            juce::Point<int> position, bool tiledToUse)
            : dest (destToUse)
            , src (srcToUse)
            , extraAlpha (alpha + 1)
            , tiled (tiledToUse)
            , xOffset (tiled ? juce::negativeAwareModulo (position.x, src.width) - src.width : position.x)
            , yOffset (tiled ? juce::negativeAwareModulo (position.y, src.height) - src.height : position.y)
        {
        }

        void setEdgeTableYPos (int y) noexcept
        {
            line = reinterpret_cast<std::uint32_t*> (dest.getLinePointer (y));
            srcLine = reinterpret_cast<const SourcePixel*> (src.getLinePointer (tiled ? (y - yOffset) % src.height : y - yOffset));
        }

        void handleEdgeTablePixel (int x, int alphaLevel) noexcept
        {
            line[x] = blend (line[x], packedOf (srcLine[sourceIndex (x)]), (std::uint32_t) ((alphaLevel * extraAlpha) >> 8));
        }

        void handleEdgeTablePixelFull (int x) noexcept { line[x] = blend (line[x], packedOf (srcLine[sourceIndex (x)]), (std::uint32_t)extraAlpha); }

        void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
        {
            alphaLevel = (alphaLevel * extraAlpha) >> 8;
            if (alphaLevel > 0) // blend (src, 0) leaves the target as it is
                run (x, width, alphaLevel < nearlyOpaque ? (std::uint32_t)alphaLevel : wholeAlpha);
        }

        void handleEdgeTableLineFull (int x, int width) noexcept
        {
            run (x, width, extraAlpha < nearlyOpaque ? (std::uint32_t)extraAlpha : wholeAlpha);
        }

    private:
        const juce::Image::BitmapData& dest;
        const juce::Image::BitmapData& src;
        const int extraAlpha;
        const bool tiled;
        const int xOffset, yOffset;
        std::uint32_t* line = nullptr;
        const SourcePixel* srcLine = nullptr;

        // x - xOffset is never negative. A division costs more than blending a lone pixel, and a repeated strip is
        // usually placed so that one subtraction brings the index into the image.
        int sourceIndex (int x) const noexcept
        {
            const auto i = x - xOffset;
            if (! tiled || i < src.width)
                return i;
            return i < 2 * src.width ? i - src.width : i % src.width;
        }

        // blend (src, alpha) for each pixel, through copySpan's shortcuts when that is blend (src). A tiled run goes
        // in pieces that each read one stretch of the image's row.
        void run (int x, int width, std::uint32_t alpha) noexcept
        {
            while (width > 0)
            {
                const auto from = sourceIndex (x);
                const auto n = tiled ? juce::jmin (width, src.width - from) : width;
                if (alpha == wholeAlpha)
                    copySpan (line + x, srcLine + from, n);
                else
                    blendSpan (line + x, srcLine + from, n, alpha);
                x += n;
                width -= n;
            }
        }
    };

    /** The position at which the renderer copies an image drawn through t (its whole transform) without resampling,
        rounded as it rounds it, or nothing when it would resample. */
    std::optional<juce::Point<int>> plainPosition (const RendererState& state, const juce::AffineTransform& t)
    {
        const auto onlyMoved = std::abs (t.mat01) < translationTolerance && std::abs (t.mat10) < translationTolerance
            && std::abs (t.mat00 - 1.0f) < translationTolerance && std::abs (t.mat11 - 1.0f) < translationTolerance;
        const auto tx = (int)(t.getTranslationX() * (float)subPixels);
        const auto ty = (int)(t.getTranslationY() * (float)subPixels);
        if (! onlyMoved || (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & resampledFraction) != 0))
            return std::nullopt;
        // Rounded to the nearest pixel with an arithmetic shift, as the renderer rounds.
        return juce::Point<int> ((tx + subPixels / 2) >> subPixelBits, (ty + subPixels / 2) >> subPixelBits);
    }

    /** Whether the fast paths handle this target, image format and clip. */
    bool canDraw (const RendererState* state, const juce::Image& image)
    {
        if (state == nullptr || ! image.isValid() || state->clip == nullptr || state->image.getFormat() != juce::Image::ARGB)
            return false;
        const auto format = image.getFormat();
        if (format != juce::Image::ARGB && format != juce::Image::RGB)
            return false;
        return dynamic_cast<const RectangleListRegion*> (state->clip.get()) != nullptr
            || dynamic_cast<const EdgeTableRegion*> (state->clip.get()) != nullptr;
    }

    // EdgeTable keeps its rows private. An explicit instantiation may name private members, and the friend it
    // defines hands their pointers out, so a path's table can be filled as the table's own constructor fills it.
    template <typename Tag, typename Tag::Type member>
    struct Expose
    {
        friend typename Tag::Type memberOf (Tag) { return member; }
    };
    struct TableRows
    {
        using Type = juce::HeapBlock<int> juce::EdgeTable::*;
        friend Type memberOf (TableRows);
    };
    struct TableBounds
    {
        using Type = juce::Rectangle<int> juce::EdgeTable::*;
        friend Type memberOf (TableBounds);
    };
    struct TableMaxEdges
    {
        using Type = int juce::EdgeTable::*;
        friend Type memberOf (TableMaxEdges);
    };
    struct TableStride
    {
        using Type = int juce::EdgeTable::*;
        friend Type memberOf (TableStride);
    };
    template struct Expose<TableRows, &juce::EdgeTable::table>;
    template struct Expose<TableBounds, &juce::EdgeTable::bounds>;
    template struct Expose<TableMaxEdges, &juce::EdgeTable::maxEdgesPerLine>;
    template struct Expose<TableStride, &juce::EdgeTable::lineStrideElements>;

    constexpr int edgeScale = 256; // the table's sub-pixel steps

    /** Whether a device coordinate is a number well within any window. */
    inline bool reasonable (float v) noexcept
    {
        constexpr float farthest = 4.0e6f; // times 256, and less the table's top, still an int
        return std::abs (v) < farthest;
    }

    /** A point of a row's table in one word: its x (high half) and its change of winding (low half). */
    inline std::int64_t packPoint (int x, int level) noexcept
    {
        return (std::int64_t) ((std::uint64_t) (std::int64_t)x << 32 | (std::uint32_t)level);
    }

    inline int pointX (std::int64_t p) noexcept
    {
        return (int)(p >> 32);
    }
    inline int pointLevel (std::int64_t p) noexcept
    {
        return (int)(std::int32_t) (std::uint32_t)p;
    }

    /** Orders a row's points by x (points at the same x are summed later, so their order does not matter). A
        stroked trace's rows hold dozens of points in little order, where comparison sorts mispredict half their
        branches: a row of more than a few is sorted by its x's digits instead, least significant first, in as few
        passes of up to eight bits as the row's spread of x needs. */
    void sortRow (std::int64_t* first, std::int64_t* last, std::vector<std::int64_t>& spare)
    {
        const auto n = last - first;
        const auto xLess = [] (std::int64_t a, std::int64_t b)
        { return pointX (a) < pointX (b); };
        if (n <= 16)
        {
            for (auto* p = first + 1; p < last; ++p)
            {
                const auto item = *p;
                auto* q = p;
                for (; q > first && xLess (item, q[-1]); --q)
                    *q = q[-1];
                *q = item;
            }
            return;
        }
        auto lo = pointX (*first), hi = lo;
        for (auto* p = first + 1; p < last; ++p)
        {
            lo = juce::jmin (lo, pointX (*p));
            hi = juce::jmax (hi, pointX (*p));
        }
        const auto range = (std::uint32_t)hi - (std::uint32_t)lo;
        int bits = 0;
        while (bits < 32 && (range >> bits) != 0)
            ++bits;
        if (bits == 0)
            return;
        const auto passes = (bits + 7) / 8;
        const auto digitBits = (bits + passes - 1) / passes;
        const auto mask = (1u << digitBits) - 1u;
        spare.resize ((size_t)n);
        auto* from = first;
        auto* to = spare.data();
        for (int pass = 0; pass < passes; ++pass)
        {
            const auto shift = pass * digitBits;
            const auto digitOf = [&] (std::int64_t item)
            { return ((std::uint32_t)pointX (item) - (std::uint32_t)lo) >> shift & mask; };
            int counts[257];
            std::fill_n (counts, mask + 2, 0);
            for (std::ptrdiff_t i = 0; i < n; ++i)
                ++counts[digitOf (from[i]) + 1];
            for (std::uint32_t d = 0; d < mask + 1; ++d)
                counts[d + 1] += counts[d];
            for (std::ptrdiff_t i = 0; i < n; ++i)
                to[counts[digitOf (from[i])]++] = from[i];
            std::swap (from, to);
        }
        if (from != first)
            std::copy (from, from + n, first);
    }

    /** Fills table with what juce::EdgeTable (bounds, path, transform) holds: the same flattening, the same points
        and the same levels for every row, the rows sorted and summed as sanitiseLevels does (non-zero winding or
        even-odd as the path says). Only the rows' storage differs: as wide as the fullest row, found first. False,
        with the table unfinished, for a point that is not a number or lies far beyond any window, whose clamped
        points the renderer places by its own bounds. */
    bool fillPathTable (juce::EdgeTable& table, juce::Rectangle<int> bounds, const juce::Path& path, const juce::AffineTransform& transform)
    {
        struct Scratch
        {
            std::vector<std::int64_t> points; // packed points in the outline's order
            std::vector<int> rowOf; // and the row of each
            std::vector<int> rowStarts; // where each row's points start in sorted
            std::vector<std::int64_t> sorted; // the points grouped by row
            std::vector<std::int64_t> spare; // the row sort's second buffer
        };
        thread_local Scratch scratch;
        auto& rowOf = scratch.rowOf;
        auto& points = scratch.points;
        rowOf.clear();
        points.clear();

        const auto height = bounds.getHeight();
        const auto leftLimit = edgeScale * bounds.getX();
        const auto topLimit = edgeScale * bounds.getY();
        const auto rightLimit = edgeScale * bounds.getRight();
        const auto heightLimit = edgeScale * height;

        // The constructor's loop, number for number.
        juce::PathFlatteningIterator iter (path, transform);
        while (iter.next())
        {
            if (! (reasonable (iter.x1) && reasonable (iter.y1) && reasonable (iter.x2) && reasonable (iter.y2)))
                return false;
            auto y1 = juce::roundToInt (iter.y1 * 256.0f);
            auto y2 = juce::roundToInt (iter.y2 * 256.0f);
            if (y1 == y2)
                continue;
            y1 -= topLimit;
            y2 -= topLimit;
            const auto startY = y1;
            int direction = -1;
            if (y1 > y2)
            {
                std::swap (y1, y2);
                direction = 1;
            }
            y1 = juce::jmax (y1, 0);
            y2 = juce::jmin (y2, heightLimit);
            if (y1 >= y2)
                continue;
            const double startX = 256.0f * iter.x1;
            const double multiplier = (iter.x2 - iter.x1) / (iter.y2 - iter.y1);
            const auto stepSize = juce::jlimit (1, 256, 256 / (1 + (int)std::abs (multiplier)));
            do
            {
                const auto step = juce::jmin (stepSize, y2 - y1, 256 - (y1 & 255));
                auto x = juce::roundToInt (startX + multiplier * ((y1 + (step >> 1)) - startY));
                if (x < leftLimit)
                    x = leftLimit;
                else if (x >= rightLimit)
                    x = rightLimit - 1;
                rowOf.push_back (y1 / edgeScale);
                points.push_back (packPoint (x, direction * step));
                y1 += step;
            } while (y1 < y2);
        }

        // Grouped by row, each row keeping the outline's order.
        auto& rowStarts = scratch.rowStarts;
        rowStarts.assign ((size_t)height + 1, 0);
        for (const auto r : rowOf)
            ++rowStarts[(size_t)r + 1];
        int fullest = 0;
        for (int r = 0; r < height; ++r)
        {
            fullest = juce::jmax (fullest, rowStarts[(size_t)r + 1]);
            rowStarts[(size_t)r + 1] += rowStarts[(size_t)r];
        }
        auto& sorted = scratch.sorted;
        sorted.resize (points.size());
        {
            // rowStarts[r] walks along row r while the points are placed, and ends at row r + 1's start.
            for (size_t i = 0; i < points.size(); ++i)
                sorted[(size_t)rowStarts[(size_t)rowOf[i]]++] = points[i];
            for (int r = height; r > 0; --r)
                rowStarts[(size_t)r] = rowStarts[(size_t)r - 1];
            rowStarts[0] = 0;
        }

        // Room for the fullest row and for what a clip may add to it.
        const auto maxEdges = fullest + 32;
        const auto stride = maxEdges * 2 + 1;
        table.*memberOf (TableBounds {}) = bounds;
        table.*memberOf (TableMaxEdges {}) = maxEdges;
        table.*memberOf (TableStride {}) = stride;
        auto& rows = table.*memberOf (TableRows {});
        rows.malloc ((size_t)stride * (size_t)(2 + height));

        const auto nonZero = path.isUsingNonZeroWinding();
        for (int r = 0; r < height; ++r)
        {
            int* line = rows + (size_t)r * (size_t)stride;
            auto* first = sorted.data() + rowStarts[(size_t)r];
            auto* last = sorted.data() + rowStarts[(size_t)r + 1];
            if (first == last)
            {
                line[0] = 0;
                continue;
            }
            sortRow (first, last, scratch.spare);
            int count = 0, level = 0;
            for (auto* p = first; p < last;)
            {
                const auto x = pointX (*p);
                level += pointLevel (*p);
                for (++p; p < last && pointX (*p) == x; ++p)
                    level += pointLevel (*p);
                auto corrected = std::abs (level);
                if (corrected / edgeScale != 0)
                {
                    if (nonZero)
                        corrected = 255;
                    else
                    {
                        corrected &= 511;
                        if (corrected / edgeScale != 0)
                            corrected = 511 - corrected;
                    }
                }
                line[1 + 2 * count] = x;
                line[2 + 2 * count] = corrected;
                ++count;
            }
            line[2 * count] = 0; // as sanitiseLevels: the last level is none, whatever the path did
            line[0] = count;
        }
        return true;
    }

    /** Narrows table to the clip as the renderer narrows a shape to it (applyClipTo). */
    void clipTable (juce::EdgeTable& table, const RendererState& state)
    {
        if (const auto* rectangles = dynamic_cast<const RectangleListRegion*> (state.clip.get()))
        {
            juce::RectangleList<int> inverse (table.getMaximumBounds());
            if (inverse.subtract (rectangles->clip))
                for (const auto& r : inverse)
                    table.excludeRectangle (r);
        }
        else
        {
            table.clipToEdgeTable (static_cast<const EdgeTableRegion&> (*state.clip).edgeTable);
        }
    }

    /** Calls fill with a SpanFiller for image placed at position on the state's target; false (and no call) when
        the pixel layouts are not the plain ones the spans expect or the image shares the target's pixels. */
    template <typename Fill>
    bool withFiller (const RendererState& state, const juce::Image& image, int alpha, juce::Point<int> position, bool tiled, Fill&& fill)
    {
        const juce::Image::BitmapData destData (state.image, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData srcData (image, juce::Image::BitmapData::readOnly);
        const auto argb = image.getFormat() == juce::Image::ARGB;
        if (destData.pixelStride != (int)sizeof (juce::PixelARGB)
            || srcData.pixelStride != (argb ? (int)sizeof (juce::PixelARGB) : (int)sizeof (juce::PixelRGB)))
            return false;
        // The spans read and write as if source and target never meet (an image drawn onto itself would).
        const auto* destEnd = destData.data + (size_t)destData.lineStride * (size_t)destData.height;
        const auto* srcEnd = srcData.data + (size_t)srcData.lineStride * (size_t)srcData.height;
        if (srcData.data < destEnd && destData.data < srcEnd)
            return false;
        if (argb)
        {
            SpanFiller<std::uint32_t> filler (destData, srcData, alpha, position, tiled);
            fill (filler);
        }
        else
        {
            SpanFiller<juce::PixelRGB> filler (destData, srcData, alpha, position, tiled);
            fill (filler);
        }
        return true;
    }
    // The renderer's bilinear resampling (TransformedImageFill) at a scale of exactly 2.
    constexpr int channels = 4;

    /** Columns [first, end) of one source row enlarged horizontally: for each device column and channel, the sum
        of its two neighbours' bytes weighted in quarters (in 64ths of 256: the renderer's weights are 64 and 192),
        unrounded. At a scale of 2 the renderer samples device column d at source position d / 2 - 0.25, so even
        columns weigh 1/4 of the left neighbour and odd ones 1/4 of the right one, and the edges repeat the
        outermost pixel. */
    void widenRow (const std::uint8_t* row, int width, int first, int end, std::uint16_t* out) noexcept
    {
        for (int k = first; k < end; ++k)
        {
            const auto* left = row + channels * (k > 0 ? k - 1 : 0);
            const auto* centre = row + channels * k;
            const auto* right = row + channels * (k + 1 < width ? k + 1 : k);
            auto* even = out + channels * 2 * k;
            auto* odd = even + channels;
            for (int c = 0; c < channels; ++c)
            {
                even[c] = (std::uint16_t) (left[c] + 3 * centre[c]);
                odd[c] = (std::uint16_t) (3 * centre[c] + right[c]);
            }
        }
    }

    /** Enlarges rows [firstRow, endRow) and source columns [firstColumn, endColumn) of source's double-size
        picture into doubled (twice source's size, ARGB) as the renderer's bilinear resampling at a scale of
        exactly 2 computes them; rowBuffer is scratch. */
    void doubleRows (const juce::Image& source, juce::Image& doubled, juce::Range<int> rows, juce::Range<int> columns,
        std::vector<std::uint16_t>& rowBuffer)
    {
        const auto width = source.getWidth();
        const auto height = source.getHeight();
        const auto rowValues = (size_t)(2 * width * channels);
        if (rowBuffer.size() < 2 * rowValues)
            rowBuffer.resize (2 * rowValues);
        columns = columns.getIntersectionWith ({ 0, width });
        const auto firstValue = (size_t)(2 * channels * columns.getStart());
        const auto endValue = (size_t)(2 * channels * columns.getEnd());

        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (doubled, juce::Image::BitmapData::writeOnly);
        std::uint16_t* upper = rowBuffer.data();
        std::uint16_t* lower = upper + rowValues;
        int upperRow = -1;
        int lowerRow = -1;

        for (auto dy = juce::jmax (0, rows.getStart()); dy < juce::jmin (rows.getEnd(), 2 * height); ++dy)
        {
            // Row dy samples source row dy / 2 - 0.25: the rows above and below it, weighted 1/4 and 3/4 or the
            // other way round, clamped at the edges. The renderer's four-pixel average, (sum of weights in 256ths
            // squared + 32768) >> 16, is exactly this sum of two widened rows in quarters, (sum + 8) >> 4, which
            // never leaves 16 bits and so vectorises.
            const auto above = (dy % 2 == 0) ? dy / 2 - 1 : (dy - 1) / 2;
            const std::uint16_t lowerWeight = (dy % 2 == 0) ? 3 : 1;
            const std::uint16_t upperWeight = 4 - lowerWeight;
            const auto rowA = juce::jlimit (0, height - 1, above);
            const auto rowB = juce::jlimit (0, height - 1, above + 1);
            if (upperRow != rowA)
            {
                if (lowerRow == rowA)
                {
                    std::swap (upper, lower);
                    std::swap (upperRow, lowerRow);
                }
                else
                {
                    widenRow (in.getLinePointer (rowA), width, columns.getStart(), columns.getEnd(), upper);
                    upperRow = rowA;
                }
            }
            if (lowerRow != rowB)
            {
                widenRow (in.getLinePointer (rowB), width, columns.getStart(), columns.getEnd(), lower);
                lowerRow = rowB;
            }

            auto* target = out.getLinePointer (dy);
            for (auto i = firstValue; i < endValue; ++i)
                target[i] = (std::uint8_t) ((std::uint16_t) (upperWeight * upper[i] + lowerWeight * lower[i] + 8) >> 4);
        }
    }
} // namespace

bool drawImageTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
    auto* state = RendererAccess::currentState (g.getInternalContext());
    const auto position = canDraw (state, image) ? plainPosition (*state, state->transform.getTransformWith (transform)) : std::nullopt;
    if (! position.has_value())
        return false;
    const auto alpha = (int)state->fillType.colour.getAlpha();
    const auto area = juce::Rectangle<int> (position->x, position->y, image.getWidth(), image.getHeight()).getIntersection (state->image.getBounds());
    if (alpha == 0 || area.isEmpty())
        return true; // the renderer draws nothing either

    const auto* rectangles = dynamic_cast<const RectangleListRegion*> (state->clip.get());
    const auto drawn = withFiller (*state, image, alpha, *position, false, [&] (auto& filler)
        {
        if (rectangles != nullptr && alpha == 255)
        {
            // Every pixel of a rectangle clip is fully covered, and at full opacity the renderer blends each one
            // alike whether it falls in a run or alone, so the rectangles are walked as they are.
            for (const auto& r : rectangles->clip)
            {
                const auto part = r.getIntersection (area);
                for (int y = part.getY(); y < part.getBottom(); ++y)
                {
                    filler.setEdgeTableYPos (y);
                    filler.handleEdgeTableLineFull (part.getX(), part.getWidth());
                }
            }
            return;
        }
        // Otherwise the renderer's own table for the image's area within the clip, so every run and every lone
        // pixel is what it would plot.
        juce::EdgeTable table (area);
        clipTable (table, *state);
        if (! table.isEmpty())
            table.iterate (filler); });
    return drawn;
}

bool fillPathWithImage (juce::Graphics& g, const juce::Path& path)
{
    auto* state = RendererAccess::currentState (g.getInternalContext());
    std::optional<juce::Point<int>> position;
    if (state != nullptr && state->fillType.isTiledImage() && canDraw (state, state->fillType.image) && ! path.isEmpty())
        position = plainPosition (*state, state->transform.getTransformWith (state->fillType.transform));
    const auto pathToDevice = state != nullptr ? state->transform.getTransform() : juce::AffineTransform();
    const auto pathBounds = path.getBoundsTransformed (pathToDevice);
    // Coordinates beyond any window (or not numbers) are the renderer's to deal with.
    if (! position.has_value() || ! reasonable (pathBounds.getX()) || ! reasonable (pathBounds.getY())
        || ! reasonable (pathBounds.getRight()) || ! reasonable (pathBounds.getBottom()))
        return false;

    // The renderer's shape: the path's table over the clip's bounds, narrowed to the clip.
    const auto clipBounds = state->clip->getClipBounds();
    if (! pathBounds.getSmallestIntegerContainer().intersects (clipBounds))
        return true;
    // Only the rows the path reaches: outside them the clip's bounds hold no points. The columns stay the clip's,
    // as the renderer clamps a point beyond them to its table's sides and cuts a clip's holes out of every row.
    const auto rowsReached = pathBounds.getSmallestIntegerContainer().expanded (1).getIntersection (clipBounds);
    const auto reach = clipBounds.withY (rowsReached.getY()).withBottom (rowsReached.getBottom());
    juce::EdgeTable table (reach.withHeight (0));
    if (! fillPathTable (table, reach, path, pathToDevice))
        return false;
    clipTable (table, *state);
    if (table.isEmpty())
        return true;
    const auto& fill = state->fillType;
    return withFiller (*state, fill.image, fill.colour.getAlpha(), *position, true, [&] (auto& filler)
        { table.iterate (filler); });
}

bool fillRectangle (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto* state = RendererAccess::currentState (g.getInternalContext());
    const auto* rectangles = state != nullptr ? dynamic_cast<const RectangleListRegion*> (state->clip.get()) : nullptr;
    if (rectangles == nullptr || ! state->fillType.isColour() || state->transform.isRotated
        || state->image.getFormat() != juce::Image::ARGB)
        return false;
    const juce::Image::BitmapData destData (state->image, juce::Image::BitmapData::readWrite);
    if (destData.pixelStride != (int)sizeof (juce::PixelARGB))
        return false;

    // The renderer's own mapping to device pixels; every pixel of a rectangle clip is covered whole, so each gets
    // the colour's plain blend, which for an opaque colour is the colour.
    const auto target = state->transform.isOnlyTranslated ? state->transform.translated (area) : state->transform.transformed (area);
    const auto colour = state->fillType.colour.getPixelARGB().getNativeARGB();
    for (const auto& r : rectangles->clip)
    {
        const auto part = r.getIntersection (target);
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            auto* line = reinterpret_cast<std::uint32_t*> (destData.getLinePointer (y)) + part.getX();
            if ((colour >> 24) == 0xffu)
                std::fill_n (line, part.getWidth(), colour);
            else
                for (int i = 0; i < part.getWidth(); ++i)
                    line[i] = blend (line[i], colour);
        }
    }
    return true;
}
void enlargeTwice (const juce::Image& source, juce::Image& doubled, juce::Range<int> rows, juce::Range<int> columns,
    std::vector<std::uint16_t>& rowBuffer)
{
    doubleRows (source, doubled, rows, columns, rowBuffer);
}
} // namespace velmora::renderer
