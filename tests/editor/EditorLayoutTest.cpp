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

    /** How many panels each row holds, top to bottom, read from the panels' bounds. */
    std::vector<int> rowSizes (const Editor& editor)
    {
        std::vector<int> sizes;
        int lastY = -1;
        for (const auto& panel : editor.getPanels())
        {
            if (panel->getY() != lastY)
                sizes.push_back (0);
            lastY = panel->getY();
            ++sizes.back();
        }
        return sizes;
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

TEST (EditorLayout, DealsPanelsIntoRowsByWeightAndEndsEveryRowAtTheMargin)
{
    struct Case
    {
        const char* name;
        int width, height, rows;
        std::vector<double> weights;
        std::vector<int> expectedRows;
    };
    const Case cases[] = {
        { "one panel, automatic", 1280, 1000, 0, { 1.0 }, { 1 } },
        { "one panel, three rows asked", 1280, 1000, 3, { 2.0 }, { 1 } },
        { "default window, automatic: one row", 1280, 260, 0, { 0.55, 1.15, 2.0, 2.3, 1.0 }, { 5 } },
        { "automatic: 375 px of panel area rounds to two rows", 1280, 417, 0, { 1.0, 1.0, 1.0, 1.0 }, { 2, 2 } },
        { "automatic: 625 px gives three rows", 1280, 667, 0, { 1.0, 1.0, 1.0, 1.0 }, { 1, 2, 1 } },
        { "three rows asked, two panels: two rows", 1280, 600, 3, { 1.0, 1.0 }, { 1, 1 } },
        { "two rows, five equal: a centre on the share stays", 1280, 600, 2, { 1.0, 1.0, 1.0, 1.0, 1.0 }, { 3, 2 } },
        { "a heavy first panel takes a row of its own", 1280, 600, 2, { 8.0, 1.0, 1.0 }, { 1, 2 } },
        { "the last rows are never left empty", 1280, 600, 3, { 1.0, 1.0, 8.0 }, { 1, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        processor.replaceState (stateWithWeights (c.weights, c.rows), false);
        Editor editor (processor);
        editor.setSize (c.width, c.height);

        EXPECT_EQ (rowSizes (editor), c.expectedRows);
        const auto& panels = editor.getPanels();
        if (panels.size() == 1)
        {
            EXPECT_EQ (panels.front()->getBounds(), juce::Rectangle<int> (6, 36, c.width - 12, c.height - 42));
        }
        EXPECT_EQ (panels.front()->getX(), 6);
        EXPECT_EQ (panels.front()->getY(), 36);
        EXPECT_NEAR (panels.back()->getBottom(), c.height - 6, 1) << "row heights are rounded each on their own";
        size_t first = 0;
        for (const auto rowSize : c.expectedRows)
        {
            const auto last = std::min (panels.size(), first + (size_t)rowSize) - 1;
            EXPECT_EQ (panels[last]->getRight(), c.width - 6) << "row starting at panel " << first;
            first += (size_t)rowSize;
        }
        EXPECT_EQ (editor.getDividers().size(), c.weights.size() - c.expectedRows.size());
    }
}

TEST (EditorLayout, WidthsFollowTheWeightsWithinARow)
{
    Processor processor;
    processor.replaceState (stateWithWeights ({ 1.0, 3.0 }, 1), false);
    Editor editor (processor);
    editor.setSize (1014, 260); // 1002 px of panel area, 996 after the gap
    EXPECT_EQ (editor.getPanels()[0]->getBounds(), juce::Rectangle<int> (6, 36, 249, 218));
    EXPECT_EQ (editor.getPanels()[1]->getBounds(), juce::Rectangle<int> (261, 36, 747, 218));
    ASSERT_EQ (editor.getDividers().size(), 1u);
    EXPECT_EQ (editor.getDividers()[0].area, juce::Rectangle<float> (255.0f, 36.0f, 6.0f, 218.0f));

    // The gap grips 2 pixels into each neighbour, left edge inside, right edge outside.
    EXPECT_EQ (editor.dividerAt ({ 252.9f, 100.0f }), -1);
    EXPECT_EQ (editor.dividerAt ({ 253.0f, 100.0f }), 0);
    EXPECT_EQ (editor.dividerAt ({ 262.9f, 100.0f }), 0);
    EXPECT_EQ (editor.dividerAt ({ 263.0f, 100.0f }), -1);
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
