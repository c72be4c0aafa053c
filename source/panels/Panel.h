#pragma once

#include "panels/CursorReadout.h"
#include "panels/PanelContext.h"
#include "processor/PanelCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velmora
{
/**
    The frame every meter shares: its node in the editor's working state, the cached rounded body, the title strip
    with the type name and a short read-out, the options menu built from the type's option schema, the remove and
    options icons, the body click that resets the measurement, and dragging by the title strip. A meter only
    receives samples, updates on the editor's tick and paints its content rectangle. Message thread.
*/
class Panel : public juce::Component,
              public juce::SettableTooltipClient
{
public:
    /** Reads the type from the node; the context must outlive the panel. */
    Panel (PanelContext& context, juce::ValueTree node);
    /** Drops any removal or menu result still pending for this panel. Message thread. */
    ~Panel() override;

    /** Corner radius of the panel's frame; the window's glow rings follow it. */
    static constexpr float frameCornerPx = 7.0f;
    /** Menu id of "Remove panel". */
    static constexpr int removeItemId = 1;
    /** Panel-specific menu items use ids from here up to lastPanelItemId. */
    static constexpr int firstPanelItemId = 100;
    /** The last id a panel-specific menu item may use. */
    static constexpr int lastPanelItemId = 999;
    /** Option items use firstOptionItemId + optionStride x option index + choice index. */
    static constexpr int firstOptionItemId = 1000;
    /** Ids reserved per option, so an option may have up to 32 choices. */
    static constexpr int optionStride = 32;

    /** This panel's child of the editor's working state; its options are properties of it. */
    juce::ValueTree node;
    /** Set by the editor: remove this panel. Always called asynchronously. */
    std::function<void (Panel&)> onRemove;
    /** Set by the editor: the node changed, commit the state. */
    std::function<void (Panel&)> onChange;
    /** Set by the editor: a title-strip drag, phase 0 press, 1 drag, 2 release. */
    std::function<void (Panel&, const juce::MouseEvent&, int)> onHeaderDrag;

    /** The panel type, as its node names it (one of the eight after sanitising). */
    PanelType getType() const noexcept { return (PanelType)type; }
    /** Whether the pointer is over the panel. */
    bool isHovered() const noexcept { return hovered; }
    /** Whether a drag started in the title strip is in progress. */
    bool isHeaderDragging() const noexcept { return headerDragging; }

    /** Places the pointer over the panel at position (the panel's coordinates), as a mouse resting there would, or
        takes it away: the panel is hovered while it has one, and the next refreshCursor shows its read-out. */
    void setPointer (std::optional<juce::Point<float>> position);
    /** The moment the pointer points at, in seconds before now (timeAt over the content); NaN where it points at
        none. */
    double getPointerTime() const;
    /** What the pointer's read-out would say at position (the panel's coordinates): each line "label value unit",
        whole, one per line; empty where the panel reads nothing. Allocates. */
    juce::String getReadoutText (juce::Point<float> position) const;
    /** Brings the pointer's read-out (its marks and label) or, without a pointer over the content, the mark of the
        context's time cursor up to date, and adds to area (the panel's coordinates) what that changes on screen:
        what it drew before and what it draws now. Adds nothing while neither is shown nor was. Called by the editor
        after the tick; allocates nothing. */
    void refreshCursor (juce::RectangleList<int>& area);
    /** Where the read-out or the time cursor's mark is drawn now, in the panel's coordinates; empty for none. */
    juce::RectangleList<int> getCursorArea() const;
    /** The read-out's text as it is drawn now, after the fitting (parts or lines left out); empty for none.
        Allocates. */
    juce::String getShownReadoutText() const;

    /** The choice index of the option with this key, clamped to its choices; 0 for a key the type lacks. */
    int getOption (const juce::String& key) const;
    /** The choice index of the type's option at this index (key order), clamped to its choices; 0 for an index
        the type lacks. Allocates nothing. */
    int getOption (int optionIndex) const;
    /** The current choice of one of this panel type's options, clamped as getOption clamps. Allocates nothing. */
    template <typename Choice>
    Choice getOption (OptionId<Choice> option) const
    {
        jassert (option.type == getType());
        return (Choice)getOption (option.index);
    }
    /** Stores a choice index under the key as it is, then clears the history. */
    void setOption (const juce::String& key, int value);
    /** Stores a choice of one of this panel type's options, then clears the history. */
    template <typename Choice>
    void setOption (OptionId<Choice> option, Choice choice)
    {
        setOption (getOptionKey (option), (int)choice);
    }

    /** The rectangle given to paintContent, in local coordinates. */
    juce::Rectangle<float> contentBounds() const noexcept;
    /** The title strip: title text and drag handle. */
    juce::Rectangle<float> headerBounds() const noexcept;
    /** The cross icon that removes the panel. */
    juce::Rectangle<float> closeButtonBounds() const noexcept;
    /** The three-dot icon that opens the options menu. */
    juce::Rectangle<float> optionsButtonBounds() const noexcept;
    /** The horizontal span inside the frame's clip: text drawn in the content is seen whole only inside it. */
    juce::Range<float> textSpan() const noexcept;

    /** The options menu: the type's option sub-menus, the panel's own items and "Remove panel". */
    juce::PopupMenu buildOptionsMenu();
    /** Shows the options menu asynchronously at the mouse; the result goes to handleOptionsMenuResult. */
    void showOptionsMenu();
    /** Carries out an options-menu result: 0 nothing, 1 removal, option ids store the choice and commit, 100..999
        go to handleMenuResult. */
    void handleOptionsMenuResult (int id);

    /** The frame body with its border, painted at the display scale; rebuilt when the size, the scale or the
        palette changes. Message thread. */
    const juce::Image& getFrameImage (float scale);
    /** Set by an editor that composes every panel's frame into its own picture of the window: the panel then
        paints only its content and title over it. */
    void setFrameDrawnByParent (bool drawnByParent) noexcept { frameDrawnByParent = drawnByParent; }
    /** Whether the editor composes this panel's frame (see setFrameDrawnByParent). */
    bool isFrameDrawnByParent() const noexcept { return frameDrawnByParent; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** New samples drained from the ring since the last tick (numSamples may be 0). */
    virtual void pushSamples (const float* left, const float* right, int numSamples);
    /** Once per editor tick, after pushSamples; dtSeconds lies in 0.001..0.1. */
    virtual void timerTick (float dtSeconds);
    /** Forgets accumulated history; called right after an option changes. */
    virtual void clearHistory();
    /** The read-out after the type name in the title; by default the current choice of the first option. */
    virtual juce::String getHeaderInfo() const;
    /** Draws the meter inside content, clipped to the frame. */
    virtual void paintContent (juce::Graphics& g, juce::Rectangle<float> content) = 0;
    /** Adds the panel's own options-menu items, with ids 100..999. */
    virtual void addMenuItems (juce::PopupMenu& menu);
    /** Handles one of the panel's own options-menu items (100..999). */
    virtual void handleMenuResult (int id);
    /** A left click in the body: reset what the panel measures. */
    virtual void resetMeasurement();
    /** Whether the last timerTick changed what paintContent draws; the editor repaints only panels that say so.
        A panel that cannot tell says yes. */
    virtual bool contentChanged() const;
    /** Adds to area (the panel's coordinates) the parts the last timerTick changed, when contentChanged() says
        something did; by default the whole panel. A meter whose moving parts fill little of it names them, so the
        window paints less. */
    virtual void addChangedArea (juce::RectangleList<int>& area) const;
    /** A part of the panel (its coordinates) that the next paint at this scale covers with opaque pixels, so the
        window need not paint what lies under it; by default none. */
    virtual juce::Rectangle<int> getOpaqueArea (float scale) const;
    /** Fills readout with what the panel shows at position (inside the content, the panel's coordinates): the
        label's lines and the marks; false (the default) where it reads nothing. Allocates nothing. */
    virtual bool readAt (juce::Point<float> position, CursorReadout& readout) const;
    /** The moment position (inside the content) shows, in seconds before now; NaN (the default) for a panel
        without a time axis there. */
    virtual double timeAt (juce::Point<float> position) const;
    /** The thin mark of the moment secondsAgo before now, in the panel's coordinates; empty (the default) when the
        panel has no time axis or the moment lies outside what it shows. */
    virtual juce::Rectangle<float> timeMark (double secondsAgo) const;

protected:
    /** The editor's shared context. */
    PanelContext* context;
    /** The panel type, read from the node once. */
    int type;

private:
    void postRemoval();
    void setHovered (bool isHovered);
    void paintTitle (juce::Graphics& g, float scale);
    void drawTitleText (juce::Graphics& g, juce::Rectangle<float> area) const;

    /** Built once: the title is drawn on every 60 Hz frame. */
    juce::Font titleFont;
    bool frameDrawnByParent = false;

    // The content's rounded clip, rebuilt only when the size changes.
    juce::Path contentClip;
    juce::Point<int> contentClipSize { -1, -1 };

    // The title as last laid out, and its picture, redrawn only when one of these changes.
    juce::String titleText;
    juce::Image titleCache;
    juce::String titleCacheInfo;
    bool titleCacheHovered = false;
    float titleCacheScale = 0.0f;
    int titleCacheWidth = -1;

    bool hovered = false;
    bool headerDragging = false;

    /** What the cursor draws: the marks and the label of a read-out, or the time cursor's mark. */
    struct CursorMarks
    {
        std::array<juce::Rectangle<float>, 2> marks {};
        CursorLabel label;

        bool isEmpty() const noexcept;
        bool sameAs (const CursorMarks& other) const noexcept;
        void addArea (juce::RectangleList<int>& area) const;
    };
    void paintCursor (juce::Graphics& g) const;

    std::optional<juce::Point<float>> restingPointer;
    // Two, so a refresh lays out the next beside the shown one and swaps them without copying their storage.
    std::array<CursorMarks, 2> cursors;
    int shownCursor = 0;
    CursorReadout cursorReadout;
    juce::Image frameCache;
    int frameCachePalette = -1;
    float frameCacheScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};
} // namespace velmora
