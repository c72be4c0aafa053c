#include "panels/Panel.h"

#include "processor/PanelCatalogue.h"
#include "processor/StateTree.h"
#include "support/AllocationCounter.h"
#include "support/GlyphRecorder.h"
#include "support/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora
{
namespace
{
    struct PanelFixture
    {
        explicit PanelFixture (PanelType type = PanelType::loudness)
            : panel (std::make_unique<test::RecordingPanel> (context, makePanelNode (type, 1.0)))
        {
            panel->setBounds (0, 0, 240, 160);
            panel->onHeaderDrag = [this] (Panel&, const juce::MouseEvent&, int phase)
            { dragPhases.add (phase); };
            panel->onChange = [this] (Panel&)
            { ++changes; };
            panel->onRemove = [this] (Panel&)
            { ++removals; };
        }

        void press (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
        {
            panel->mouseDown (test::mouseAt (*panel, position, mods, position));
        }

        void release (juce::Point<float> position)
        {
            panel->mouseUp (test::mouseAt (*panel, position, juce::ModifierKeys(), position));
        }

        PanelContext context;
        std::unique_ptr<test::RecordingPanel> panel;
        juce::Array<int> dragPhases;
        int changes = 0;
        int removals = 0;
    };

    float brightness (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getBrightness();
    }
} // namespace

TEST (PanelFrame, RightClickAnywhereOrTheDotsOpenTheMenuAndStartNoDrag)
{
    struct Case
    {
        const char* name;
        juce::Point<float> position;
        int buttons;
    };
    const Case cases[] = {
        { "right click in the title strip", { 40.0f, 9.0f }, juce::ModifierKeys::rightButtonModifier },
        { "right click in the body", { 120.0f, 90.0f }, juce::ModifierKeys::rightButtonModifier },
        { "left click on the dots, not hovered", { 240.0f - 30.0f, 9.0f }, juce::ModifierKeys::leftButtonModifier },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PanelFixture f;
        f.press (c.position, juce::ModifierKeys (c.buttons));
        EXPECT_EQ (f.panel->menusBuilt, 1);
        EXPECT_FALSE (f.panel->isHeaderDragging());
        f.release (c.position);
        EXPECT_TRUE (f.dragPhases.isEmpty());
        EXPECT_EQ (f.panel->resets, 0);
    }
}

TEST (PanelFrame, PressOnTheCrossWhileNotHoveredDragsTheTitleStripAndRemovesNothing)
{
    PanelFixture f;
    const auto cross = f.panel->closeButtonBounds().getCentre();
    f.press (cross);
    EXPECT_TRUE (f.panel->isHeaderDragging());
    f.panel->mouseDrag (test::mouseAt (*f.panel, cross.translated (30.0f, 0.0f), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), cross));
    f.release (cross.translated (30.0f, 0.0f));
    test::runPendingMessages();
    EXPECT_EQ (f.panel->menusBuilt, 0);

    EXPECT_EQ (f.dragPhases, juce::Array<int> ({ 0, 1, 2 }));
    EXPECT_FALSE (f.panel->isHeaderDragging());
    EXPECT_EQ (f.removals, 0);
}

TEST (PanelFrame, BodyClickResetsTheMeasurementAndDoubleClickAddsNothing)
{
    PanelFixture f;
    const juce::Point<float> body (120.0f, 90.0f);
    f.press (body);
    f.release (body);
    f.panel->mouseDoubleClick (test::mouseAt (*f.panel, body));
    EXPECT_EQ (f.panel->resets, 1);
    EXPECT_TRUE (f.dragPhases.isEmpty());
}

TEST (PanelFrame, RemovalRunsAfterTheClickAndNeverForADeletedPanel)
{
    PanelFixture f;
    f.panel->mouseEnter (test::mouseAt (*f.panel, { 120.0f, 90.0f }));
    f.press (f.panel->closeButtonBounds().getCentre());
    EXPECT_EQ (f.removals, 0) << "the panel must not be deleted inside its own mouse callback";
    EXPECT_TRUE (f.dragPhases.isEmpty());
    test::runPendingMessages();
    EXPECT_EQ (f.removals, 1);

    f.panel->handleOptionsMenuResult (Panel::removeItemId);
    EXPECT_EQ (f.removals, 1);
    f.panel.reset();
    test::runPendingMessages();
    EXPECT_EQ (f.removals, 1);
}

TEST (PanelFrame, ChoosingAnOptionStoresTheIndexClearsHistoryAndCommits)
{
    PanelFixture f (PanelType::levels);
    f.panel->handleOptionsMenuResult (Panel::firstOptionItemId + Panel::optionStride * levelsOptions::range.index + (int)levelsOptions::Range::db48);
    EXPECT_EQ (f.panel->getOption (levelsOptions::range), levelsOptions::Range::db48);
    EXPECT_EQ ((int)f.panel->node.getProperty (getOptionKey (levelsOptions::range)), (int)levelsOptions::Range::db48);
    EXPECT_EQ (f.panel->historyClears, 1);
    EXPECT_EQ (f.changes, 1);

    const auto before = f.panel->node.createCopy();
    for (const auto id : { 0, 2, 99, Panel::firstOptionItemId + Panel::optionStride * 3 })
        f.panel->handleOptionsMenuResult (id);
    EXPECT_TRUE (f.panel->node.isEquivalentTo (before)) << "dismissal, unused ids and options the type lacks change nothing";
    EXPECT_EQ (f.changes, 1);

    f.panel->handleOptionsMenuResult (321);
    EXPECT_EQ (f.panel->lastPanelItem, 321);
}

TEST (PanelFrame, OptionsReadClampedToTheirChoices)
{
    PanelFixture f (PanelType::levels);
    EXPECT_EQ (f.panel->getHeaderInfo(), "Peak + RMS");

    const juce::String show (getOptionKey (levelsOptions::show)), look (getOptionKey (levelsOptions::look));
    f.panel->setOption (show, 9);
    EXPECT_EQ (f.panel->getOption (levelsOptions::show), levelsOptions::Show::rms) << "the last choice";
    EXPECT_EQ ((int)f.panel->node.getProperty (juce::Identifier (show)), 9) << "the stored value is not rewritten";
    EXPECT_EQ (f.panel->getHeaderInfo(), "RMS");
    EXPECT_EQ (f.panel->historyClears, 1);

    f.panel->setOption (show, -3);
    EXPECT_EQ (f.panel->getOption (levelsOptions::show), levelsOptions::Show::peakAndRms);
    f.panel->node.removeProperty (juce::Identifier (look), nullptr);
    EXPECT_EQ (f.panel->getOption (look), getPanelOption (levelsOptions::look).defaultIndex);
    EXPECT_EQ (f.panel->getOption ("e"), 0) << "a key the type lacks";
}

TEST (PanelFrame, AnOptionReadByIndexMatchesItsKeyAndAllocatesNothing)
{
    for (int type = 0; type < numPanelTypes; ++type)
    {
        PanelFixture f ((PanelType)type);
        const auto& options = getPanelOptions (type);
        for (size_t i = 0; i < options.size(); ++i)
        {
            SCOPED_TRACE (juce::String (getPanelTypeName (type)) + " " + options[i].key);
            const auto index = (int)i;
            const juce::String key (options[i].key);
            f.panel->setOption (key, options[i].choices.size() - 1);
            size_t allocations = 0;
            int byIndex = 0;
            {
                const test::ScopedAllocationCounter counter;
                byIndex = f.panel->getOption (index);
                allocations = counter.count();
            }
            EXPECT_EQ (byIndex, options[i].choices.size() - 1);
            EXPECT_EQ (allocations, 0u);

            f.panel->node.removeProperty (juce::Identifier (key), nullptr);
            {
                const test::ScopedAllocationCounter counter;
                byIndex = f.panel->getOption (index);
                allocations = counter.count();
            }
            EXPECT_EQ (byIndex, options[i].defaultIndex);
            EXPECT_EQ (byIndex, f.panel->getOption (key));
            EXPECT_EQ (allocations, 0u);
        }
        EXPECT_EQ (f.panel->getOption ((int)options.size()), 0);
        EXPECT_EQ (f.panel->getOption (-1), 0);
    }
}

TEST (PanelFrame, TheMenuListsEveryChoiceWithTheCurrentOneTicked)
{
    PanelFixture f (PanelType::loudness);
    f.panel->setOption (loudnessOptions::target, loudnessOptions::Target::minus23Lufs);
    auto menu = f.panel->buildOptionsMenu();

    juce::Array<int> ticked;
    int optionItems = 0;
    bool hasRemove = false;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID >= Panel::firstOptionItemId)
            ++optionItems;
        if (item.isTicked)
            ticked.add (item.itemID);
        hasRemove = hasRemove || (item.itemID == Panel::removeItemId && item.text == "Remove panel");
    }
    const auto& options = getPanelOptions (PanelType::loudness);
    EXPECT_EQ (optionItems, options[0].choices.size() + options[1].choices.size());
    EXPECT_EQ (ticked, juce::Array<int> ({ Panel::firstOptionItemId + options[0].defaultIndex, Panel::firstOptionItemId + Panel::optionStride + (int)loudnessOptions::Target::minus23Lufs }));
    EXPECT_TRUE (hasRemove);
}

TEST (PanelFrame, BodyFollowsThePaletteAtEveryScale)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale); // a stale frame cache keeps the old body colour
        PanelFixture f;
        const auto probe = [&]
        { return f.panel->createComponentSnapshot ({ 240, 160 }, true, scale).getPixelAt ((int)(120 * scale), (int)(150 * scale)); };
        const auto before = probe();
        EXPECT_GT (before.getAlpha(), 250);
        f.context.palette = 8;
        EXPECT_NE (probe(), before);
    }
}

TEST (PanelFrame, IconsShowOnlyWhileHovered)
{
    PanelFixture f;
    const auto cross = f.panel->closeButtonBounds().getCentre().toInt();
    const auto snapshot = [&]
    { return f.panel->createComponentSnapshot ({ 240, 160 }); };
    const auto idle = brightness (snapshot(), cross.x, 9);
    f.panel->mouseEnter (test::mouseAt (*f.panel, { 120.0f, 90.0f }));
    const auto hovered = brightness (snapshot(), cross.x, 9);
    EXPECT_GT (hovered, idle + 0.3f);
    f.panel->mouseExit (test::mouseAt (*f.panel, { 300.0f, 90.0f }));
    EXPECT_FALSE (f.panel->isHovered());
}

TEST (PanelFrame, TheTitleShowsANumberOfItsReadOutWholeOrNotAtAll)
{
    // The read-out after the type name may be a number ("20 ms", "1 min"): a title too narrow for it is cut before
    // it, never inside it ("Oscilloscope · 2..." reads as another value). Words are cut with an ellipsis as before.
    // Drawn at a fractional scale, where the title is not kept as a picture, so its glyphs are seen.
    PanelContext context;
    for (int t = 0; t < numPanelTypes; ++t)
    {
        const auto& options = getPanelOptions (t);
        for (int choice = 0; choice < (options.empty() ? 1 : options[0].choices.size()); ++choice)
        {
            auto node = makePanelNode ((PanelType)t, 1.0);
            if (! options.empty())
                node.setProperty (options[0].key, choice, nullptr);
            test::RecordingPanel panel (context, node);
            const auto info = panel.getHeaderInfo();
            const auto numeric = info.containsAnyOf ("0123456789");
            for (const auto hovered : { false, true })
                for (auto width = 40; width <= 320; ++width)
                {
                    SCOPED_TRACE (juce::String (getPanelTypeName (t)) + " \"" + info + "\" " + juce::String (width) + (hovered ? " hovered" : ""));
                    panel.setBounds (0, 0, width, 40);
                    panel.setPointer (hovered ? std::optional<juce::Point<float>> ({ 10.0f, 30.0f }) : std::nullopt);
                    test::GlyphRecorder recorder;
                    {
                        juce::Graphics g (recorder);
                        g.addTransform (juce::AffineTransform::scale (1.5f));
                        panel.paintEntireComponent (g, true);
                    }
                    juce::String title;
                    for (const auto& run : recorder.runs())
                        if (run.baseline < 18.0f * 1.5f)
                            title += (title.isEmpty() ? "" : " ") + run.text;
                    if (! numeric)
                        continue;
                    if (title.containsAnyOf ("0123456789"))
                    {
                        EXPECT_TRUE (title.endsWith (info)) << title;
                    }
                    else
                    {
                        EXPECT_FALSE (title.endsWith ("...") && title.containsChar (0x00b7)) << "the title is cut after the type name: " << title;
                    }
                }
        }
    }
}
} // namespace velmora
