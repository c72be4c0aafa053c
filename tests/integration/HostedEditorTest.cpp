// The editor as a host sees it: the built bundle loaded through the framework's VST3 hosting, its view opened,
// resized by the host and reopened.
#include "support/HostedPlugin.h"

#include "../panels/PanelTestSupport.h"
#include "editor/Editor.h"
#include "processor/StateTree.h"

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
} // namespace

TEST (HostedEditor, OpensAtTheDefaultSizeAndResizesWithinItsLimits)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the hosted view needs an X display (the tests run under xvfb-run)";
    test::ignoreXErrorsAsHostsDo();
    auto instance = test::loadForTest();
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> view (instance->createEditorIfNeeded());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1280, 260));

    HostWindow window (*view);
    // The host's resize requests pass through the view's size constraints.
    view->setSize (300, 100);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 420, 130));
    view->setSize (4000, 2000);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 3200, 1600));
    view->setSize (900, 400);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 900, 400));
    window.removeChildComponent (view.get());
}

TEST (HostedEditor, ClosingAndReopeningKeepsTheArrangementAndSize)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the hosted view needs an X display (the tests run under xvfb-run)";
    test::ignoreXErrorsAsHostsDo();
    auto instance = test::loadForTest();
    ASSERT_NE (instance, nullptr);

    auto arrangement = makeDefaultState();
    arrangement.removeAllChildren (nullptr);
    for (const auto type : { 7, 4, 0 })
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

TEST (HostedEditor, AStateSavedAfterMenuChangesRestoresTheSameWindowInAFreshInstance)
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

    auto instance = test::loadForTest();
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
