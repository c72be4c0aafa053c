#pragma once

#include <array>

namespace velmora
{
/** The editor's three header menus, each opened by its header button. */
enum class HeaderMenu
{
    /** "+ PANEL": one item per panel type. */
    add,
    /** The palette button: one item per palette, with its swatch. */
    palette,
    /** "VIEW": rows, glow, the loudness resets and "Reset layout". */
    view
};

/** One item of a header menu. */
struct HeaderMenuItem
{
    /** The menu result that chooses it. */
    int id;
    /** Its text in the menu. */
    const char* text;
};

/** Id of the add item for panel type 0; type t has firstAddItemId + t. */
constexpr int firstAddItemId = 1;
/** Id of the item for palette 0; palette p has firstPaletteItemId + p. */
constexpr int firstPaletteItemId = 1;

/** The "Rows" sub-menu of VIEW, in order; an item's index is the "rows" value it sets (0 = automatic). */
constexpr std::array<HeaderMenuItem, 4> rowsItems { {
    { 10, "Automatic" },
    { 11, "1 row" },
    { 12, "2 rows" },
    { 13, "3 rows" },
} };
/** VIEW: turns the glow around the panels on or off. */
constexpr HeaderMenuItem glowItem { 20, "Glow around the panels" };
/** VIEW: turns the loudness reset at the transport's start on or off. */
constexpr HeaderMenuItem resetOnPlayItem { 21, "Reset loudness when playback starts" };
/** VIEW: asks the processor to clear loudness and true peak; commits nothing. */
constexpr HeaderMenuItem resetLoudnessNowItem { 22, "Reset loudness now" };
/** VIEW: the default panels, rows, glow and reset on play, keeping the palette and the window size. */
constexpr HeaderMenuItem resetLayoutItem { 30, "Reset layout" };
} // namespace velmora
