#include "editor/Editor.h"

#include "panels/PanelFactory.h"
#include "processor/StateTree.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    constexpr int scratchCapacity = SampleRing::capacity; // so one tick drains everything waiting

    constexpr float minTickSeconds = 0.001f;
    constexpr float maxTickSeconds = 0.1f; // after a stall the meters move one long step, not a burst

    constexpr int headerHeightPx = WindowCompositor::headerHeightPx;
    constexpr int marginPx = 6;
    constexpr int buttonGapPx = 6;

    constexpr int viewButtonWidthPx = 54;
    constexpr int addButtonWidthPx = 72;
    constexpr int minPaletteButtonWidthPx = 60;
    constexpr int maxPaletteButtonWidthPx = 148;
    constexpr int paletteButtonReservePx = 200; // left for "+ PANEL", the title and the logo

    // The glow follows momentary loudness from quiet (-36 LUFS) to loud (-6 LUFS).
    constexpr float glowFloorLufs = -36.0f;
    constexpr float glowRangeLu = 30.0f;
    constexpr float glowEaseRate = 8.0f; // per second
    constexpr float glowVisibleLevel = 0.01f;
} // namespace

Editor::Editor (Processor& processorToShow, PanelFactory panelFactory)
    : juce::AudioProcessorEditor (processorToShow)
    , processor (processorToShow)
    , makePanel (panelFactory != nullptr ? std::move (panelFactory) : PanelFactory (createPanel))
{
    context.processor = &processor;

    setLookAndFeel (&lookAndFeel);
    // Every paint covers the whole window, so whatever holds the editor (a host's wrapper fills itself black) is
    // not painted under it.
    setOpaque (true);

    scratchLeft.assign ((size_t)scratchCapacity, 0.0f);
    scratchRight.assign ((size_t)scratchCapacity, 0.0f);

    addAndMakeVisible (addButton);
    addAndMakeVisible (viewButton);
    addAndMakeVisible (paletteButton);
    addButton.setTooltip ("Add a meter panel");
    viewButton.setTooltip ("Rows, glow, loudness reset, layout");
    paletteButton.setTooltip ("Colour palette");
    addButton.onClick = [this]
    { showAddMenu(); };
    paletteButton.onClick = [this]
    { showPaletteMenu(); };
    viewButton.onClick = [this]
    { showViewMenu(); };

    // The generation first: a restore landing between the two is then seen as newer and loaded, never skipped.
    seenGeneration = processor.getStateGeneration();
    workingState = processor.copyState();
    const int w = workingState.getProperty (ids::width, defaultWindowWidth);
    const int h = workingState.getProperty (ids::height, defaultWindowHeight);

    setResizable (true, true);
    setResizeLimits (minWindowWidth, minWindowHeight, maxWindowWidth, maxWindowHeight);
    rebuildPanels();
    setSize (w, h);

    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimerHz (refreshHz);
}

Editor::~Editor()
{
    stopTimer();
    dismissOwnMenus();
    panels.clear();
    setLookAndFeel (nullptr);
}

void Editor::commitState()
{
    workingState.setProperty (ids::width, getWidth(), nullptr);
    workingState.setProperty (ids::height, getHeight(), nullptr);
    // A project the host restored since the editor last loaded must not be overwritten by the editor's older
    // arrangement: the restore wins, even over the gesture that led here.
    if (! processor.replaceStateIfGeneration (workingState, seenGeneration))
        reloadState();
}

void Editor::reloadState()
{
    seenGeneration = processor.getStateGeneration();
    workingState = processor.copyState();
    rebuildPanels();
    setSize (workingState.getProperty (ids::width, getWidth()), workingState.getProperty (ids::height, getHeight()));
}

void Editor::rebuildPanels()
{
    for (auto& panel : panels)
        removeChildComponent (panel.get());
    panels.clear();
    draggedPanel = -1;
    activeDivider = -1;

    context.palette = workingState.getProperty (ids::palette, 0);
    paletteButton.palette = context.palette;

    for (auto child : workingState)
    {
        panels.push_back (makePanel (context, child));
        connectPanel (*panels.back());
    }

    layoutPanels();
}

void Editor::addPanel (PanelType type)
{
    if ((int)panels.size() >= maxPanels || ! juce::isPositiveAndBelow ((int)type, numPanelTypes))
        return;

    auto node = makePanelNode (type, defaultWeightFor (type));
    workingState.appendChild (node, nullptr);
    panels.push_back (makePanel (context, node));
    connectPanel (*panels.back());

    layoutPanels();
    commitState();
}

void Editor::removePanel (Panel& panel)
{
    const auto found = std::find_if (panels.begin(), panels.end(), [&panel] (const auto& p)
        { return p.get() == &panel; });
    if (found == panels.end())
        return;

    const auto index = (int)std::distance (panels.begin(), found);
    removeChildComponent (&panel);
    panels.erase (found);
    workingState.removeChild (index, nullptr);
    draggedPanel = -1;
    activeDivider = -1;

    layoutPanels();
    commitState();
}

void Editor::connectPanel (Panel& panel)
{
    panel.onRemove = [this] (Panel& p)
    { removePanel (p); };
    panel.onChange = [this] (Panel&)
    { commitState(); };
    panel.onHeaderDrag = [this] (Panel& p, const juce::MouseEvent& e, int phase)
    { movePanelToPointer (p, e, phase); };
    addAndMakeVisible (panel);
}

void Editor::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto dt = (now - lastTickMs) / 1000.0;
    lastTickMs = now;
    tick ((float)dt);
}

void Editor::tick (float dtSeconds)
{
    const auto dt = juce::jlimit (minTickSeconds, maxTickSeconds, dtSeconds);

    if (processor.getStateGeneration() != seenGeneration)
        reloadState();

    context.sampleRate = processor.getPreparedSampleRate();
    context.stereo = processor.getLastBlockChannels() > 1;

    const auto n = processor.readSamples (scratchLeft.data(), scratchRight.data(), scratchCapacity);
    for (auto& panel : panels)
        panel->pushSamples (scratchLeft.data(), scratchRight.data(), n);
    for (auto& panel : panels)
        panel->timerTick (dt);

    const auto momentary = processor.getLoudness().momentaryLufs.load();
    const auto target = std::isfinite (momentary) ? juce::jlimit (0.0f, 1.0f, (momentary - glowFloorLufs) / glowRangeLu) : 0.0f;
    glowLevel += (target - glowLevel) * juce::jmin (1.0f, glowEaseRate * dt);

    // Only what changed is painted again: the panels whose content moved, and the glow around the panels while
    // it changes. Everything else stays on screen as it is.
    tickRepaintRegion.clear();
    const bool glowOn = workingState.getProperty (ids::glow, true);
    // The rings are faint, so a glow step under ringLevelStep moves no pixel by a whole level: they are drawn again
    // only after a larger step, at the level of that moment.
    const auto ringLevel = glowOn && glowLevel > glowVisibleLevel ? glowLevel : 0.0f;
    if (std::abs (ringLevel - ringLevelShown) >= WindowCompositor::ringLevelStep || (ringLevel == 0.0f) != (ringLevelShown == 0.0f))
    {
        ringLevelShown = ringLevel;
        for (const auto& panel : panels)
            for (const auto& strip : WindowCompositor::glowStripsAround (panel->getBounds()))
                tickRepaintRegion.add (strip);
    }
    for (const auto& panel : panels)
    {
        if (! panel->contentChanged())
            continue;
        panelChangedArea.clear();
        panel->addChangedArea (panelChangedArea);
        panelChangedArea.clipTo (panel->getLocalBounds());
        panelChangedArea.offsetAll (panel->getPosition());
        tickRepaintRegion.add (panelChangedArea);
    }
    refreshCursors();
    for (const auto& area : tickRepaintRegion)
        repaint (area);
}

void Editor::refreshCursors()
{
    if (pointerOverride.has_value() || pointerOverrideEnded)
    {
        for (auto& panel : panels)
        {
            const auto wasHovered = panel->isHovered();
            const auto over = pointerOverride.has_value() && panel->getBounds().contains (*pointerOverride);
            panel->setPointer (over ? std::optional<juce::Point<float>> ((*pointerOverride - panel->getPosition()).toFloat()) : std::nullopt);
            // Hovering shows in the title strip too, which this refresh repaints with the rest.
            if (panel->isHovered() != wasHovered)
                tickRepaintRegion.add (panel->headerBounds().getSmallestIntegerContainer() + panel->getPosition());
        }
        pointerOverrideEnded = false;
    }

    // The panels meet only here: the moment under the pointer in one is marked in every other with a time axis.
    context.timeCursorSecondsAgo = std::numeric_limits<double>::quiet_NaN();
    for (const auto& panel : panels)
        if (const auto secondsAgo = panel->getPointerTime(); std::isfinite (secondsAgo))
            context.timeCursorSecondsAgo = secondsAgo;

    for (const auto& panel : panels)
    {
        panelChangedArea.clear();
        panel->refreshCursor (panelChangedArea);
        if (panelChangedArea.isEmpty())
            continue;
        panelChangedArea.clipTo (panel->getLocalBounds());
        panelChangedArea.offsetAll (panel->getPosition());
        tickRepaintRegion.add (panelChangedArea);
    }
}

void Editor::setPointerOverride (std::optional<juce::Point<int>> position)
{
    pointerOverrideEnded = pointerOverride.has_value() && ! position.has_value();
    pointerOverride = position;
}

void Editor::paint (juce::Graphics& g)
{
    compositor.paint (g, getLocalBounds(), context.palette, panels, ringLevelShown);

    if (panels.empty())
    {
        g.setFont (theme::uiFont (13.0f));
        g.setColour (theme::textSecondary);
        g.drawText ("Add a meter with + PANEL", getLocalBounds().withTrimmedTop (headerHeightPx).reduced (marginPx),
            juce::Justification::centred, false);
    }

    if (juce::isPositiveAndBelow (activeDivider, (int)dividers.size()))
    {
        const auto area = dividers[(size_t)activeDivider].area;
        g.setColour (theme::getPalette (context.palette).highlight.withAlpha (0.6f));
        g.fillRoundedRectangle (area.getCentreX() - 1.0f, area.getY() + 4.0f, 2.0f, area.getHeight() - 8.0f, 1.0f);
    }
}

void Editor::resized()
{
    auto bounds = getLocalBounds();
    auto strip = bounds.removeFromTop (juce::jmin (headerHeightPx, bounds.getHeight())).reduced (6, 5);

    viewButton.setBounds (strip.removeFromRight (viewButtonWidthPx));
    strip.removeFromRight (buttonGapPx);
    const auto remaining = strip.getWidth();
    paletteButton.setBounds (strip.removeFromRight (juce::jmin (remaining, juce::jlimit (minPaletteButtonWidthPx, maxPaletteButtonWidthPx, remaining - paletteButtonReservePx))));
    strip.removeFromRight (buttonGapPx);
    addButton.setBounds (strip.removeFromRight (addButtonWidthPx));

    layoutPanels();

    if (workingState.isValid())
        commitState();
}

juce::Rectangle<float> Editor::panelArea() const
{
    return getLocalBounds().withTrimmedTop (headerHeightPx).reduced (marginPx).toFloat();
}

double Editor::weightOf (int panelIndex) const
{
    return workingState.getChild (panelIndex).getProperty (ids::weight, defaultPanelWeight);
}

int Editor::effectiveRowCount() const
{
    return velmora::effectiveRowCount ((int)panels.size(), workingState.getProperty (ids::rows, 0), panelArea().getHeight());
}

void Editor::layoutPanels()
{
    // Panels and their glow may move anywhere; the refresh itself repaints only what changes in place.
    repaint();
    std::vector<double> weights;
    for (int k = 0; k < (int)panels.size(); ++k)
        weights.push_back (weightOf (k));
    const auto layout = layOutPanels (weights, workingState.getProperty (ids::rows, 0), panelArea());
    for (size_t k = 0; k < panels.size(); ++k)
        panels[k]->setBounds (layout.bounds[k]);
    dividers = layout.dividers;
}

int Editor::dividerAt (juce::Point<float> position) const
{
    return velmora::dividerAt (dividers, position);
}

bool Editor::dragDivider (int divider, float deltaX)
{
    if (! juce::isPositiveAndBelow (divider, (int)dividers.size()))
        return false;

    const auto& d = dividers[(size_t)divider];
    const auto weights = draggedWeights (weightOf (d.leftPanel), weightOf (d.rightPanel), (float)panels[(size_t)d.leftPanel]->getWidth(),
        (float)panels[(size_t)d.rightPanel]->getWidth(), deltaX);
    if (! weights.has_value())
        return false;

    workingState.getChild (d.leftPanel).setProperty (ids::weight, weights->first, nullptr);
    workingState.getChild (d.rightPanel).setProperty (ids::weight, weights->second, nullptr);
    layoutPanels();
    return true;
}

void Editor::movePanelToPointer (Panel& panel, const juce::MouseEvent& e, int phase)
{
    if (phase == 0)
    {
        const auto found = std::find_if (panels.begin(), panels.end(), [&panel] (const auto& p)
            { return p.get() == &panel; });
        draggedPanel = found != panels.end() ? (int)std::distance (panels.begin(), found) : -1;
        return;
    }

    if (phase == 1)
    {
        const auto position = e.getEventRelativeTo (this).position;
        for (int i = 0; i < (int)panels.size(); ++i)
        {
            if (i == draggedPanel || ! panels[(size_t)i]->getBounds().toFloat().contains (position))
                continue;

            if (juce::isPositiveAndBelow (draggedPanel, (int)panels.size()))
            {
                workingState.moveChild (draggedPanel, i, nullptr);
                auto moved = std::move (panels[(size_t)draggedPanel]);
                panels.erase (panels.begin() + draggedPanel);
                panels.insert (panels.begin() + i, std::move (moved));
                layoutPanels();
            }
            draggedPanel = i;
            return;
        }
        return;
    }

    draggedPanel = -1;
    commitState();
}

void Editor::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (dividerAt (e.position) >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    activeDivider = dividerAt (e.position);
    lastDragX = e.position.x;
    if (activeDivider >= 0)
        repaint(); // the divider's highlight
}

void Editor::mouseDrag (const juce::MouseEvent& e)
{
    if (activeDivider < 0)
        return;
    dragDivider (activeDivider, e.position.x - lastDragX);
    lastDragX = e.position.x;
}

void Editor::mouseUp (const juce::MouseEvent&)
{
    if (activeDivider >= 0)
    {
        commitState();
        repaint();
    }
    activeDivider = -1;
}
} // namespace velmora
