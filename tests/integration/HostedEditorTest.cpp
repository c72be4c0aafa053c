// The editor as a host sees it: each built bundle loaded through the framework's VST3 or LV2 hosting, its view
// opened, resized by the host and reopened.
#include "support/HostedPlugin.h"

#include "editor/Editor.h"
#include "processor/StateTree.h"
#include "support/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora
{
namespace
{
    juce::ValueTree stateOf (juce::AudioPluginInstance& instance)
    {
        const auto chunk = test::savedPluginChunk (instance);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int)chunk.getSize());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    void restore (juce::AudioPluginInstance& instance, const juce::ValueTree& tree)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), chunk);
        test::restorePluginChunk (instance, chunk);
    }

    /** Runs the message loop for a while, as a host's runs between a user's actions: the framework's LV2 hosting
        embeds the plug-in's window through the X server, whose events arrive on that loop. */
    void runHostEventLoopFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    /** A top-level window holding the hosted view, as a host's plug-in window does. */
    struct HostWindow : juce::Component
    {
        explicit HostWindow (juce::AudioProcessorEditor& view)
        {
            addAndMakeVisible (view);
            setSize (view.getWidth(), view.getHeight());
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            setVisible (true);
        }
    };

    using HostedEditor = test::BuildCase;
} // namespace

INSTANTIATE_TEST_SUITE_P (EveryBuild, HostedEditor, ::testing::ValuesIn (test::allBuilds), test::buildTestName);

TEST_P (HostedEditor, OpensAtTheDefaultSizeAndResizesWithinItsLimits)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the hosted view needs an X display (the tests run under xvfb-run)";
    test::ignoreXErrorsAsHostsDo();
    auto instance = test::loadForTest (GetParam());
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> view (instance->createEditorIfNeeded());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1280, 260));

    HostWindow window (*view);
    // The host's resize requests pass through the plug-in window's size limits, and the window stores the size it
    // took. The VST3 host's view is told the limits; LV2 has no way to say them, so an LV2 host's view takes any
    // size and the plug-in's window inside it keeps to its limits.
    // Case: the size the host asks for, the size the plug-in's window takes
    const std::pair<juce::Point<int>, juce::Point<int>> requests[] = {
        { { 300, 100 }, { 420, 130 } },
        { { 4000, 2000 }, { 3200, 1600 } },
        { { 900, 400 }, { 900, 400 } },
    };
    for (const auto& [asked, taken] : requests)
    {
        SCOPED_TRACE (asked.toString());
        view->setSize (asked.x, asked.y);
        if (! test::isLv2 (GetParam()))
        {
            EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, taken.x, taken.y));
        }
        const auto state = stateOf (*instance);
        EXPECT_EQ (juce::Point<int> (state[ids::width], state[ids::height]), taken);
    }
    window.removeChildComponent (view.get());
}

TEST_P (HostedEditor, ClosingAndReopeningKeepsTheArrangementAndSize)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the hosted view needs an X display (the tests run under xvfb-run)";
    test::ignoreXErrorsAsHostsDo();
    auto instance = test::loadForTest (GetParam());
    ASSERT_NE (instance, nullptr);

    auto arrangement = makeDefaultState();
    arrangement.removeAllChildren (nullptr);
    for (const auto type : { PanelType::oscilloscope, PanelType::spectrogram, PanelType::loudness })
        arrangement.appendChild (makePanelNode (type, 1.5), nullptr);
    arrangement.setProperty (ids::rows, 2, nullptr).setProperty (ids::palette, 5, nullptr);
    arrangement.setProperty (ids::width, 1000, nullptr).setProperty (ids::height, 500, nullptr);
    restore (*instance, arrangement);

    {
        std::unique_ptr<juce::AudioProcessorEditor> view (instance->createEditorIfNeeded());
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1000, 500));
        HostWindow window (*view);
        view->setSize (900, 400);
        runHostEventLoopFor (100);
        window.removeChildComponent (view.get());
    }
    const auto afterClose = stateOf (*instance);
    arrangement.setProperty (ids::width, 900, nullptr).setProperty (ids::height, 400, nullptr);
    EXPECT_TRUE (afterClose.isEquivalentTo (sanitiseState (arrangement))) << afterClose.toXmlString();

    std::unique_ptr<juce::AudioProcessorEditor> reopened (instance->createEditorIfNeeded());
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getBounds(), juce::Rectangle<int> (0, 0, 900, 400));
    EXPECT_TRUE (stateOf (*instance).isEquivalentTo (afterClose));
}

TEST_P (HostedEditor, AStateSavedAfterMenuChangesRestoresTheSameWindowInAFreshInstance)
{
    Processor processor;
    {
        Editor editor (processor, [] (PanelContext& context, juce::ValueTree node) -> std::unique_ptr<Panel>
            { return std::make_unique<test::RecordingPanel> (context, std::move (node)); });
        editor.handleHeaderMenuResult (HeaderMenu::add, 8);
        editor.handleHeaderMenuResult (HeaderMenu::palette, 7);
        editor.handleHeaderMenuResult (HeaderMenu::view, 12);
        editor.handleHeaderMenuResult (HeaderMenu::view, 20);
        editor.handleHeaderMenuResult (HeaderMenu::view, 21);
        editor.removePanel (*editor.getPanels()[0]);
        editor.setSize (1100, 520);
    }
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto arrangement = processor.copyState();
    ASSERT_EQ (arrangement.getNumChildren(), 5);
    ASSERT_EQ ((int)arrangement.getProperty (ids::palette), 6);

    auto instance = test::loadForTest (GetParam());
    ASSERT_NE (instance, nullptr);
    test::restorePluginChunk (*instance, saved);
    EXPECT_EQ (test::savedPluginChunk (*instance), saved);

    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the hosted view needs an X display (the tests run under xvfb-run)";
    test::ignoreXErrorsAsHostsDo();
    std::unique_ptr<juce::AudioProcessorEditor> view (instance->createEditorIfNeeded());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1100, 520));
    EXPECT_TRUE (stateOf (*instance).isEquivalentTo (arrangement)) << "opening the restored window changes nothing";
}
} // namespace velmora
