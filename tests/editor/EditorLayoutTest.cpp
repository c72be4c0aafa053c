#include "editor/Editor.h"

#include "processor/StateTree.h"
#include "support/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
namespace
{

    juce::ValueTree stateWithWeights (const std::vector<double>& weights, int rows)
    {
        auto tree = makeDefaultState();
        tree.removeAllChildren (nullptr);
        for (const auto weight : weights)
            tree.appendChild (makePanelNode (PanelType::levels, weight), nullptr);
        tree.setProperty (ids::rows, rows, nullptr);
        return tree;
    }

    double weightOf (const juce::ValueTree& state, int index)
    {
        return state.getChild (index).getProperty (ids::weight);
    }

    juce::ModifierKeys leftButton()
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    }
} // namespace

TEST (EditorLayout, PlacesItsPanelsAsTheLayoutDealsThemAndKeepsTheDividers)
{
    // Case: window size and rows setting; the weights are read from the state.
    struct Case
    {
        int width, height, rows;
    };
    constexpr Case cases[] = { { 1280, 260, 0 }, { 1280, 667, 0 }, { 1014, 600, 2 }, { 900, 900, 3 } };
    const std::vector<double> weights { 0.55, 1.15, 2.0, 2.3, 1.0 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " rows " + juce::String (c.rows));
        Processor processor;
        processor.replaceState (stateWithWeights (weights, c.rows), false);
        Editor editor (processor);
        editor.setSize (c.width, c.height);

        const auto expected = layOutPanels (weights, c.rows, { 6.0f, 36.0f, (float)c.width - 12.0f, (float)c.height - 42.0f });
        ASSERT_EQ (editor.getPanels().size(), expected.bounds.size());
        for (size_t k = 0; k < expected.bounds.size(); ++k)
            EXPECT_EQ (editor.getPanels()[k]->getBounds(), expected.bounds[k]) << "panel " << k;
        ASSERT_EQ (editor.getDividers().size(), expected.dividers.size());
        for (size_t d = 0; d < expected.dividers.size(); ++d)
            EXPECT_EQ (editor.getDividers()[d].area, expected.dividers[d].area);
        EXPECT_EQ (editor.effectiveRowCount(), effectiveRowCount ((int)weights.size(), c.rows, (float)c.height - 42.0f));
        const auto gap = editor.getDividers()[0].area.getCentre();
        EXPECT_EQ (editor.dividerAt (gap), 0);
    }
}

TEST (EditorLayout, DividerDragStopsAtTheMinimumWidthKeepsThePairWeightAndCommitsOnRelease)
{
    Processor processor;
    Editor editor (processor);
    const auto before = processor.copyState();
    const auto pairWeight = weightOf (before, 0) + weightOf (before, 1);
    const auto gap = editor.getDividers()[0].area.getCentre();

    editor.mouseDown (test::mouseAt (editor, gap, leftButton(), gap));
    EXPECT_EQ (editor.getActiveDivider(), 0);
    editor.mouseDrag (test::mouseAt (editor, gap.translated (-400.0f, 0.0f), leftButton(), gap));
    EXPECT_EQ (editor.getPanels()[0]->getWidth(), 56);
    EXPECT_NEAR (weightOf (editor.getWorkingState(), 0) + weightOf (editor.getWorkingState(), 1), pairWeight, 1.0e-9);
    EXPECT_TRUE (processor.copyState().isEquivalentTo (before)) << "nothing is committed during the drag";

    // The pointer's movement counts from where it last was, not from where the boundary stopped.
    editor.mouseDrag (test::mouseAt (editor, gap.translated (-350.0f, 0.0f), leftButton(), gap));
    EXPECT_NEAR (editor.getPanels()[0]->getWidth(), 106, 1);
    EXPECT_NEAR (weightOf (editor.getWorkingState(), 0) + weightOf (editor.getWorkingState(), 1), pairWeight, 1.0e-9);
    editor.mouseDrag (test::mouseAt (editor, gap.translated (-100.0f, 0.0f), leftButton(), gap));
    EXPECT_EQ (editor.getPanels()[1]->getWidth(), 56) << "the right neighbour stops too";

    editor.mouseUp (test::mouseAt (editor, gap.translated (-100.0f, 0.0f), juce::ModifierKeys(), gap));
    EXPECT_EQ (editor.getActiveDivider(), -1);
    EXPECT_NEAR (weightOf (processor.copyState(), 0), weightOf (editor.getWorkingState(), 0), 1.0e-12);
    EXPECT_GT (weightOf (processor.copyState(), 0), weightOf (before, 0));
}

TEST (EditorLayout, APairNarrowerThanTheMinimumCannotBeResized)
{
    Processor processor;
    processor.replaceState (stateWithWeights ({ 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 }, 1), false);
    Editor editor (processor);
    editor.setSize (420, 130); // twelve panels of about 29 pixels
    const auto before = editor.getWorkingState().createCopy();
    EXPECT_FALSE (editor.dragDivider (0, 20.0f));
    EXPECT_FALSE (editor.dragDivider (11, 20.0f)) << "no such divider";
    EXPECT_TRUE (editor.getWorkingState().isEquivalentTo (before));
}

TEST (EditorLayout, TitleStripDragSwapsOnEnteringANeighbourAndCommitsOnRelease)
{
    Processor processor;
    Editor editor (processor);
    const auto before = processor.copyState();
    auto* dragged = editor.getPanels()[0].get();
    const auto draggedType = dragged->getType();
    const auto neighbourType = editor.getPanels()[1]->getType();

    const juce::Point<float> grip (20.0f, 9.0f);
    const auto dragTo = [&] (juce::Point<int> editorPosition)
    {
        const auto local = (editorPosition - dragged->getPosition()).toFloat();
        dragged->mouseDrag (test::mouseAt (*dragged, local, leftButton(), grip));
    };
    dragged->mouseDown (test::mouseAt (*dragged, grip, leftButton(), grip));
    dragTo (dragged->getBounds().getCentre().translated (10, 0));
    EXPECT_EQ (editor.getPanels()[0].get(), dragged) << "moving within the own panel changes nothing";

    dragTo (editor.getPanels()[1]->getBounds().getCentre());
    ASSERT_EQ (editor.getPanels()[1].get(), dragged);
    EXPECT_EQ (editor.getPanels()[0]->getType(), neighbourType);
    EXPECT_EQ ((int)editor.getWorkingState().getChild (1).getProperty (ids::type), (int)draggedType);
    EXPECT_EQ (editor.getPanels()[1]->node, editor.getWorkingState().getChild (1));
    EXPECT_LT (editor.getPanels()[0]->getX(), dragged->getX()) << "laid out in the new order";
    EXPECT_TRUE (processor.copyState().isEquivalentTo (before)) << "nothing is committed during the drag";

    const juce::Point<int> outside (editor.getWidth() / 2, 15); // the header
    dragTo (outside);
    dragged->mouseUp (test::mouseAt (*dragged, (outside - dragged->getPosition()).toFloat(), juce::ModifierKeys(), grip));
    EXPECT_EQ (editor.getPanels()[1].get(), dragged) << "releasing outside any panel keeps the last position";
    EXPECT_EQ ((int)processor.copyState().getChild (1).getProperty (ids::type), (int)draggedType);
}

TEST (EditorLayout, ActiveDividerIsHighlighted)
{
    Processor processor;
    Editor editor (processor);
    const auto gap = editor.getDividers()[0].area.getCentre();
    const auto probe = [&]
    { return editor.createComponentSnapshot (editor.getLocalBounds()).getPixelAt ((int)gap.x, (int)gap.y); };
    const auto idle = probe();
    editor.mouseDown (test::mouseAt (editor, gap, leftButton(), gap));
    EXPECT_GT (probe().getBrightness(), idle.getBrightness() + 0.2f);
    editor.mouseUp (test::mouseAt (editor, gap, juce::ModifierKeys(), gap));
    EXPECT_EQ (probe(), idle);
}
} // namespace velmora
