// The editor as a host sees it: the built bundle loaded through the framework's VST3 hosting, its view opened,
// resized by the host and reopened.
#include "support/HostedPlugin.h"

#include "processor/StateTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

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

    /** Ignores X protocol errors as hosts and the framework's own applications do: a bare X server without a window
        manager lacks atoms such as WM_PROTOCOLS, and Xlib's default handler would end the process. */
    void ignoreXErrorsAsHostsDo()
    {
        using Handler = int (*) (void*, void*);
        static auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY);
        if (xlib == nullptr)
            return;
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*)
                { return 0; });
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
    ignoreXErrorsAsHostsDo();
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
    ignoreXErrorsAsHostsDo();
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
} // namespace velmora
