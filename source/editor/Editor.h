#pragma once

#include "editor/EditorMenus.h"
#include "editor/Layout.h"
#include "editor/PaletteButton.h"
#include "editor/WindowCompositor.h"
#include "panels/Panel.h"
#include "panels/PanelContext.h"
#include "processor/PanelCatalogue.h"
#include "processor/Processor.h"
#include "theme/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora
{
/**
    The plug-in window: a header with the logo, the title and three buttons, the meter panels in up to three rows
    with resizable dividers, a palette-tinted background and a glow around the panels that follows the momentary
    loudness. It edits a working copy of the processor's state and commits every change back; a 60 Hz tick drains
    the processor's sample ring into the panels. Message thread.
*/
class Editor : public juce::AudioProcessorEditor,
               private juce::Timer
{
public:
    /** Ticks (and so refreshes) a second. */
    static constexpr int refreshHz = 60;

    /** Builds a panel for a Panel node; createPanel unless a test supplies its own. */
    using PanelFactory = std::function<std::unique_ptr<Panel> (PanelContext&, juce::ValueTree)>;

    /** Opens on the processor's current arrangement at its stored size and starts the 60 Hz refresh; a null
        factory means createPanel. Message thread. */
    explicit Editor (Processor& processorToShow, PanelFactory panelFactory = nullptr);
    /** Stops the refresh, dismisses the menus this editor and its panels opened (and no other instance's) and
        deletes the panels; nothing is committed on close. Message thread. */
    ~Editor() override;

    /** Stores the window size into the working state and hands a copy to the processor. When the host restored a
        state since the editor last loaded one, that restore wins: the editor loads it instead of overwriting it. */
    void commitState();
    /** Deletes every panel and builds them again from the working state, with its palette. */
    void rebuildPanels();

    /** One refresh: reload a state the host restored, drain the ring into every panel, tick them, ease the glow
        and repaint. dtSeconds is clamped to 0.001..0.1. The timer calls it with the measured interval. */
    void tick (float dtSeconds);

    /** Places every panel in rows by weight and rebuilds the dividers. */
    void layoutPanels();
    /** The number of rows the layout fills: the "rows" setting, or one per 250 pixels of height (at most 3), never
        more than the panels. */
    int effectiveRowCount() const;
    /** The divider under the point (with a 2-pixel grip either side), or -1. */
    int dividerAt (juce::Point<float> position) const;
    /** Moves the boundary of a divider's two panels by deltaX pixels, keeping their total weight; false when
        nothing changed. Commits nothing. */
    bool dragDivider (int divider, float deltaX);
    /** Reorders panels while one is dragged by its title strip: phase 0 press, 1 drag, 2 release (commits). */
    void movePanelToPointer (Panel& panel, const juce::MouseEvent& e, int phase);
    /** Appends a panel of the type with its default weight and options, lays out and commits; does nothing at the
        panel limit or for a value outside the panel types. */
    void addPanel (PanelType type);
    /** Deletes the panel and its node, lays out and commits. Panels call it asynchronously. */
    void removePanel (Panel& panel);

    /** Rests a pointer at position (the window's coordinates) from the next refresh on, as if the mouse stayed
        there, or takes it away at the next refresh: for pictures of the read-outs without a mouse. */
    void setPointerOverride (std::optional<juce::Point<int>> position);
    /** Brings the read-outs and the time cursor up to date with the pointer now, as every refresh does after ticking
        the panels; what that changes joins the last tick's repaint region. */
    void refreshCursors();

    /** The "+ PANEL" button's click: shows the add menu below it. */
    void showAddMenu();
    /** The palette button's click: shows the palette menu below it. */
    void showPaletteMenu();
    /** The "VIEW" button's click: shows the view menu below it. */
    void showViewMenu();
    /** A header menu as its button shows it, built from the current state. */
    juce::PopupMenu buildHeaderMenu (HeaderMenu menu) const;
    /** Carries out a chosen item of a header menu; 0 or less (dismissed) and unknown ids do nothing. */
    void handleHeaderMenuResult (HeaderMenu menu, int id);
    /** What a shown header menu reports its result to. It holds only a safe pointer to the editor, so a result that
        arrives after the editor is gone does nothing. */
    std::function<void (int)> makeHeaderMenuCallback (HeaderMenu menu);

    /** The panels, in the order of the working state's children. */
    const std::vector<std::unique_ptr<Panel>>& getPanels() const noexcept { return panels; }
    /** The gaps between adjacent panels, row by row, left to right. */
    const std::vector<Divider>& getDividers() const noexcept { return dividers; }
    /** The editor's copy of the state, as last edited. */
    const juce::ValueTree& getWorkingState() const noexcept { return workingState; }
    /** What the last tick marked for repainting, in editor coordinates: the panels whose content changed and the
        glow around the panels when it changed. */
    const juce::RectangleList<int>& getTickRepaintRegion() const noexcept { return tickRepaintRegion; }
    /** The time cursor of the last tick: the moment the pointer points at in a panel with a time axis, in seconds
        before now; NaN for none. */
    double getTimeCursor() const noexcept { return context.timeCursorSecondsAgo; }
    /** The smoothed 0..1 loudness that drives the panel glow. */
    float getGlowLevel() const noexcept { return glowLevel; }
    /** The divider being dragged, or -1. */
    int getActiveDivider() const noexcept { return activeDivider; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void timerCallback() override;
    void reloadState();
    void connectPanel (Panel& panel);
    void showHeaderMenu (HeaderMenu menu, juce::Component& button);
    void choosePalette (int id);
    void handleViewMenuResult (int id);
    void resetLayout();
    void dismissOwnMenus();
    double weightOf (int panelIndex) const;
    juce::Rectangle<float> panelArea() const;

    juce::ValueTree workingState;
    Processor& processor;
    PanelFactory makePanel;
    PanelContext context;
    theme::LookAndFeel lookAndFeel;
    juce::TextButton addButton { "+ PANEL" };
    juce::TextButton viewButton { "VIEW" };
    PaletteButton paletteButton;
    WindowCompositor compositor;
    std::vector<std::unique_ptr<Panel>> panels;
    std::vector<Divider> dividers;
    int activeDivider = -1;
    float lastDragX = 0.0f;
    int draggedPanel = -1;
    std::vector<float> scratchLeft, scratchRight;
    int seenGeneration = 0;
    double lastTickMs = 0.0;
    float glowLevel = 0.0f;
    juce::RectangleList<int> tickRepaintRegion;
    juce::RectangleList<int> panelChangedArea; // one panel's part of it, kept so a tick allocates nothing
    float ringLevelShown = 0.0f; // the glow level the rings were last drawn at; 0 when they are off
    std::optional<juce::Point<int>> pointerOverride;
    bool pointerOverrideEnded = false; // the next refresh takes the resting pointer away
    juce::TooltipWindow tooltipWindow { this, 700 }; // milliseconds before a tip appears

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace velmora
