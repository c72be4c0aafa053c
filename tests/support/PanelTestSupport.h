#pragma once

#include "panels/Panel.h"
#include "processor/StateTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// The framework's own message pump; tests call it because modal loops are disabled in this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velmora::test
{
/** Delivers every message already posted to the message thread (asynchronous removals, menu results). */
inline void runPendingMessages()
{
    constexpr int maxMessages = 1000;
    for (int i = 0; i < maxMessages && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** The default state with its panels replaced by one panel of each of types (weight 1) and the window's size. */
inline juce::ValueTree stateWithPanels (std::initializer_list<PanelType> types, int width = 1280, int height = 260)
{
    auto tree = makeDefaultState();
    tree.removeAllChildren (nullptr);
    for (const auto type : types)
        tree.appendChild (makePanelNode (type, 1.0), nullptr);
    tree.setProperty (ids::width, width, nullptr);
    tree.setProperty (ids::height, height, nullptr);
    return tree;
}

/** A mouse event at position in component's coordinates, as the framework would deliver it to that component. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
    juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
    juce::Point<float> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, 1, false);
}

/** A panel that records what its editor and its frame ask of it. */
class RecordingPanel : public Panel
{
public:
    using Panel::Panel;

    void pushSamples (const float* left, const float*, int numSamples) override
    {
        ++pushCalls;
        lastCount = numSamples;
        firstLeft = numSamples > 0 ? left[0] : 0.0f;
        pushedBeforeTick = ticks == pushCalls - 1;
    }
    void timerTick (float dtSeconds) override
    {
        ++ticks;
        lastDt = dtSeconds;
    }
    void clearHistory() override { ++historyClears; }
    void paintContent (juce::Graphics&, juce::Rectangle<float>) override { }
    void addMenuItems (juce::PopupMenu&) override { ++menusBuilt; }
    void handleMenuResult (int id) override { lastPanelItem = id; }
    void resetMeasurement() override { ++resets; }

    int pushCalls = 0, lastCount = -1, ticks = 0, historyClears = 0, menusBuilt = 0, lastPanelItem = 0, resets = 0;
    float lastDt = 0.0f, firstLeft = 0.0f;
    bool pushedBeforeTick = false;
};

/** An editor's panel factory that builds RecordingPanels. */
inline std::unique_ptr<Panel> makeRecordingPanel (PanelContext& context, juce::ValueTree node)
{
    return std::make_unique<RecordingPanel> (context, std::move (node));
}
} // namespace velmora::test
