#pragma once

#include "panels/Panel.h"
#include "theme/Palettes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace velmora
{
/**
    What the window paints of itself under its panels: the background with the palette's glow, the logo and the
    title, every panel's frame and the glow rings around the panels. It keeps them as pictures at the display's
    pixel scale, made again only when the window's size, the scale, the palette or the panels' places change, and
    copies what a repaint touches. Message thread.
*/
class WindowCompositor
{
public:
    using Panels = std::vector<std::unique_ptr<Panel>>;

    /** Height of the header strip at the window's top, where the logo, the title and the buttons are. */
    static constexpr int headerHeightPx = 30;
    /** Opacity of the innermost glow ring at full glow. */
    static constexpr float maxRingAlpha = 0.07f;
    /** The smallest change of the glow level that moves a pixel of the rings by a whole level; a smaller one need
        not be painted. */
    static constexpr float ringLevelStep = 1.0f / (maxRingAlpha * 255.0f * 2.0f); // half a level of the innermost ring

    /** Builds the logo from the embedded artwork (none if it cannot be read). */
    WindowCompositor();

    /** Paints the window (its local bounds) with the palette: the background, the logo and the title, and the
        panels' frames and glow rings at ringLevel (0..1, 0 for none) around panels where they stand. At whole
        display scales it draws the frames itself and tells each panel so (setFrameDrawnByParent), and leaves out
        what a panel claims to cover with opaque pixels (getOpaqueArea); otherwise each panel draws its own. */
    void paint (juce::Graphics& g, juce::Rectangle<int> window, int palette, const Panels& panels, float ringLevel);

    /** The band around a panel at these bounds and its four rounded corners, where its glow rings show: what a
        change of the glow repaints. */
    static std::array<juce::Rectangle<int>, 8> glowStripsAround (juce::Rectangle<int> panelBounds);

private:
    void refreshBackground (juce::Rectangle<int> window, int palette, float scale);
    void refreshWindow (const Panels& panels, int palette, float scale);
    void addWindowPieces (juce::Rectangle<int> panelArea, float scale);
    static void drawGlowRings (juce::Graphics& g, const theme::Palette& palette, juce::Rectangle<int> panelBounds, float level);

    std::unique_ptr<juce::Drawable> logo;
    juce::Image backgroundCache;
    int backgroundPalette = -1;
    float backgroundScale = 0.0f;
    juce::Image windowCache;
    std::vector<juce::Rectangle<int>> panelBoundsInCache;
    /** The window cache cut into pieces (device pixels) that share its pixels: each panel's rectangle and the
        rectangles between them, so that a repaint copies only what it touches instead of clipping a window-sized
        image against the whole repaint region. A panel's body between its rounded sides has one colour a row (its
        gradients are vertical), so runs of equal rows there are filled with their colour. */
    struct WindowPiece
    {
        juce::Image image; // null for a run of rows of one colour
        juce::Rectangle<int> area;
        juce::Colour colour;
    };
    std::vector<WindowPiece> windowPieces;
    /** A piece of the band around a panel, or one of its corners, holding its glow rings at full strength, at
        device pixels. */
    struct GlowStrip
    {
        juce::Image image;
        juce::Point<int> position;
    };
    std::vector<GlowStrip> glowStrips;
    /** The band and corners the rings cover, cut into rectangles that do not overlap, and the pictures of the
        background and of each panel's frame inside each of them (sharing the caches' pixels), so a glow step
        copies these small pieces instead of clipping the whole background and every frame. */
    std::vector<GlowStrip> glowBackgroundPieces, glowFramePieces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowCompositor)
};
} // namespace velmora
