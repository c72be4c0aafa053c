#pragma once

// The limits and defaults of the saved arrangement that other subsystems share: the state tree clamps to them, the
// editor, the theme and the tools read them from here. Plain numbers, so that any subsystem may include this.

namespace velmora
{
/** Maximum number of panels a state holds. */
constexpr int maxPanels = 12;

/** Highest "rows" setting; 0 lets the editor choose. */
constexpr int maxRows = 3;

/** Narrowest editor window in pixels; also the lower bound of a saved "w". */
constexpr int minWindowWidth = 420;
/** Widest editor window in pixels; also the upper bound of a saved "w". */
constexpr int maxWindowWidth = 3200;
/** Width of a new instance's window in pixels. */
constexpr int defaultWindowWidth = 1280;
/** Lowest editor window in pixels; also the lower bound of a saved "h". */
constexpr int minWindowHeight = 130;
/** Tallest editor window in pixels; also the upper bound of a saved "h". */
constexpr int maxWindowHeight = 1600;
/** Height of a new instance's window in pixels. */
constexpr int defaultWindowHeight = 260;

/** Smallest relative width of a panel ("weight"). */
constexpr double minPanelWeight = 0.2;
/** Largest relative width of a panel. */
constexpr double maxPanelWeight = 8.0;
/** Weight of a panel node that carries none. */
constexpr double defaultPanelWeight = 1.0;

/** Number of colour palettes; a saved "palette" is 0..numPalettes - 1. */
constexpr int numPalettes = 10;
} // namespace velmora
