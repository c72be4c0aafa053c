#include "editor/Editor.h"

#include "editor/EditorMenus.h"
#include "processor/StateTree.h"
#include "support/HostedPlugin.h"
#include "support/PanelTestSupport.h"
#include "support/Pictures.h"
#include "support/Signals.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 4800;

    using test::makeRecordingPanel;

    /** The top-level items of a menu, in order. */
    std::vector<juce::PopupMenu::Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<juce::PopupMenu::Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back (it.getItem());
        return items;
    }

    PaletteButton* findPaletteButton (Editor& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* button = dynamic_cast<PaletteButton*> (child))
                return button;
        return nullptr;
    }

    /** One block of a stereo 1 kHz sine; amplitude 0 gives silence. */
    void processBlock (Processor& processor, float amplitude, int numSamples = blockSize)
    {
        auto buffer = test::sineBlock (1000.0, amplitude, numSamples, 0, 2, sampleRate);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** A second of loud programme, so every reading holds a value. */
    void measureLoudProgramme (Processor& processor)
    {
        for (int i = 0; i < 10; ++i)
            processBlock (processor, 0.5f);
        ASSERT_GT (processor.getTruePeakMax(), 0.4f);
        ASSERT_TRUE (std::isfinite (processor.getLoudness().momentaryMaxLufs.load()));
    }

    bool readingsCleared (const Processor& processor)
    {
        return processor.getTruePeakMax() == 0.0f && ! std::isfinite (processor.getLoudness().momentaryMaxLufs.load())
            && ! std::isfinite (processor.getLoudness().momentaryLufs.load());
    }

    int distinctRowCount (const Editor& editor)
    {
        std::vector<int> tops;
        for (const auto& panel : editor.getPanels())
            if (std::find (tops.begin(), tops.end(), panel->getY()) == tops.end())
                tops.push_back (panel->getY());
        return (int)tops.size();
    }
} // namespace

TEST (EditorMenus, AddMenuOffersEveryTypeUntilTwelvePanelsAndARemovalEnablesItAgain)
{
    Processor processor;
    Editor editor (processor, makeRecordingPanel);

    const auto checkItems = [&] (bool enabled)
    {
        const auto items = itemsOf (editor.buildHeaderMenu (HeaderMenu::add));
        ASSERT_EQ (items.size(), (size_t)numPanelTypes + 1);
        EXPECT_TRUE (items[0].isSectionHeader);
        EXPECT_EQ (items[0].text, "Add a panel");
        for (int type = 0; type < numPanelTypes; ++type)
        {
            SCOPED_TRACE (getPanelTypeName (type));
            const auto& item = items[(size_t)type + 1];
            EXPECT_EQ (item.itemID, firstAddItemId + type);
            EXPECT_EQ (item.text, getPanelTypeName (type));
            EXPECT_EQ (item.isEnabled, enabled);
            EXPECT_FALSE (item.isTicked);
        }
    };

    checkItems (true);
    for (int id = 1; editor.getPanels().size() < 12; ++id)
        editor.handleHeaderMenuResult (HeaderMenu::add, id);
    EXPECT_EQ (processor.copyState().getNumChildren(), 12);
    checkItems (false);

    // Refused a second time where the panels are added.
    const auto atLimit = processor.copyState();
    editor.handleHeaderMenuResult (HeaderMenu::add, 1);
    editor.addPanel (PanelType::loudness);
    EXPECT_EQ (editor.getPanels().size(), 12u);
    EXPECT_EQ (editor.getWorkingState().getNumChildren(), 12);
    EXPECT_TRUE (processor.copyState().isEquivalentTo (atLimit));

    editor.removePanel (*editor.getPanels()[3]);
    EXPECT_EQ (processor.copyState().getNumChildren(), 11);
    checkItems (true);
}

TEST (EditorMenus, AddedPanelsStartAtTheirTypesWeightWithDefaultOptionsAndAreCommitted)
{
    Processor processor;
    processor.replaceState (test::stateWithPanels ({}), false);
    Editor editor (processor, makeRecordingPanel);

    for (const auto id : { firstAddItemId - 1, -1, firstAddItemId + numPanelTypes, 100 })
        editor.handleHeaderMenuResult (HeaderMenu::add, id);
    EXPECT_TRUE (editor.getPanels().empty()) << "ids outside the menu add nothing";

    for (int type = 0; type < numPanelTypes; ++type)
        editor.handleHeaderMenuResult (HeaderMenu::add, firstAddItemId + type);
    ASSERT_EQ (editor.getPanels().size(), (size_t)numPanelTypes);
    for (int index = 0; index < numPanelTypes; ++index)
    {
        const auto type = (PanelType)index;
        SCOPED_TRACE (getPanelTypeName (type));
        EXPECT_EQ (editor.getPanels()[(size_t)index]->getType(), type) << "in the menu's order";
        EXPECT_EQ (editor.getPanels()[(size_t)index]->node, editor.getWorkingState().getChild (index));
        EXPECT_TRUE (editor.getWorkingState().getChild (index).isEquivalentTo (makePanelNode (type, defaultWeightFor (type))));
        EXPECT_GT (editor.getPanels()[(size_t)type]->getWidth(), 0) << "laid out";
    }
    EXPECT_TRUE (processor.copyState().isEquivalentTo (editor.getWorkingState()));
}

TEST (EditorMenus, PaletteMenuShowsEverySwatchAndTicksTheCurrentPalette)
{
    Processor processor;
    auto state = test::stateWithPanels ({ PanelType::levels });
    state.setProperty (ids::palette, 3, nullptr);
    processor.replaceState (state, false);
    Editor editor (processor, makeRecordingPanel);

    const auto items = itemsOf (editor.buildHeaderMenu (HeaderMenu::palette));
    ASSERT_EQ (items.size(), (size_t)numPalettes + 1);
    EXPECT_TRUE (items[0].isSectionHeader);
    EXPECT_EQ (items[0].text, "Colour palette");
    for (int index = 0; index < numPalettes; ++index)
    {
        const auto& palette = theme::getPalette (index);
        SCOPED_TRACE (palette.name);
        const auto& item = items[(size_t)index + 1];
        EXPECT_EQ (item.itemID, index + 1);
        EXPECT_EQ (item.text, palette.name);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_EQ (item.isTicked, index == 3);

        const auto* swatch = dynamic_cast<const juce::DrawableImage*> (item.image.get());
        ASSERT_NE (swatch, nullptr);
        const auto image = swatch->getImage();
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 64, 16));
        const auto expected = theme::makePaletteSwatch (theme::getPalette (index), 64, 16);
        for (const auto x : { 8, 32, 56 })
            EXPECT_EQ (image.getPixelAt (x, 8), expected.getPixelAt (x, 8)) << "at x " << x;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "a pill with transparent corners";
    }
}

TEST (EditorMenus, ChoosingAPaletteRecoloursAndCommitsEvenWhenItIsAlreadyTicked)
{
    Processor processor;
    Editor editor (processor, makeRecordingPanel);
    const auto body = editor.getPanels()[2]->getBounds().getCentre();
    const auto probe = [&]
    { return editor.createComponentSnapshot (editor.getLocalBounds()).getPixelAt (body.x, body.y); };
    const auto before = probe();

    editor.handleHeaderMenuResult (HeaderMenu::palette, 9); // "Lava"
    EXPECT_EQ ((int)editor.getWorkingState().getProperty (ids::palette), 8);
    EXPECT_EQ ((int)processor.copyState().getProperty (ids::palette), 8);
    ASSERT_NE (findPaletteButton (editor), nullptr);
    EXPECT_EQ (findPaletteButton (editor)->palette, 8);
    EXPECT_NE (probe(), before) << "the panels draw with the new palette";
    EXPECT_TRUE (itemsOf (editor.buildHeaderMenu (HeaderMenu::palette))[9].isTicked);

    // A tree the editor did not push: only a commit brings the editor's arrangement back.
    processor.replaceState (test::stateWithPanels ({}), false);
    editor.handleHeaderMenuResult (HeaderMenu::palette, 9);
    EXPECT_TRUE (processor.copyState().isEquivalentTo (editor.getWorkingState()));

    editor.handleHeaderMenuResult (HeaderMenu::palette, 0);
    EXPECT_EQ ((int)processor.copyState().getProperty (ids::palette), 8) << "a dismissed menu changes nothing";
    editor.handleHeaderMenuResult (HeaderMenu::palette, 25);
    EXPECT_EQ ((int)processor.copyState().getProperty (ids::palette), numPalettes - 1) << "an id past the table selects the last palette";
}

TEST (EditorMenus, ViewMenuTicksFollowTheState)
{
    struct Case
    {
        int rows;
        bool glow, resetOnPlay;
    };
    constexpr Case cases[] = { { 0, true, true }, { 2, false, true }, { 3, true, false }, { 1, false, false } };
    const char* const rowTexts[] = { "Automatic", "1 row", "2 rows", "3 rows" };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rows " + juce::String (c.rows) + ", glow " + juce::String ((int)c.glow) + ", reset on play " + juce::String ((int)c.resetOnPlay));
        Processor processor;
        auto state = test::stateWithPanels ({ PanelType::levels, PanelType::loudness });
        state.setProperty (ids::rows, c.rows, nullptr).setProperty (ids::glow, c.glow, nullptr).setProperty (ids::resetOnPlay, c.resetOnPlay, nullptr);
        processor.replaceState (state, false);
        Editor editor (processor, makeRecordingPanel);

        const auto items = itemsOf (editor.buildHeaderMenu (HeaderMenu::view));
        ASSERT_EQ (items.size(), 7u);
        EXPECT_EQ (items[0].text, "Rows");
        EXPECT_TRUE (items[0].isEnabled);
        ASSERT_NE (items[0].subMenu, nullptr);
        const auto rows = itemsOf (*items[0].subMenu);
        ASSERT_EQ (rows.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (rows[(size_t)i].itemID, 10 + i);
            EXPECT_EQ (rows[(size_t)i].text, rowTexts[i]);
            EXPECT_TRUE (rows[(size_t)i].isEnabled);
            EXPECT_EQ (rows[(size_t)i].isTicked, i == c.rows) << rowTexts[i];
        }

        struct Expected
        {
            int id;
            const char* text;
            bool ticked;
        };
        const Expected expected[] = {
            { 20, "Glow around the panels", c.glow },
            { 0, "", false },
            { 21, "Reset loudness when playback starts", c.resetOnPlay },
            { 22, "Reset loudness now", false },
            { 0, "", false },
            { 30, "Reset layout", false },
        };
        for (size_t i = 0; i < std::size (expected); ++i)
        {
            const auto& item = items[i + 1];
            SCOPED_TRACE (expected[i].text);
            EXPECT_EQ (item.isSeparator, expected[i].id == 0);
            if (item.isSeparator)
                continue;
            EXPECT_EQ (item.itemID, expected[i].id);
            EXPECT_EQ (item.text, expected[i].text);
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.isTicked, expected[i].ticked);
        }
    }
}

TEST (EditorMenus, RowsAndGlowChoicesLayOutAndCommit)
{
    Processor processor;
    processor.replaceState (test::stateWithPanels ({ PanelType::levels, PanelType::levels, PanelType::levels, PanelType::levels }, 1280, 600), false);
    Editor editor (processor, makeRecordingPanel);
    EXPECT_EQ (distinctRowCount (editor), 2) << "automatic: 558 pixels of panels give two rows";

    struct Case
    {
        int id, rows, rowsShown;
    };
    constexpr Case cases[] = { { 13, 3, 3 }, { 11, 1, 1 }, { 12, 2, 2 }, { 10, 0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        editor.handleHeaderMenuResult (HeaderMenu::view, c.id);
        EXPECT_EQ (distinctRowCount (editor), c.rowsShown);
        EXPECT_EQ ((int)processor.copyState().getProperty (ids::rows), c.rows);
    }

    editor.handleHeaderMenuResult (HeaderMenu::view, 20);
    EXPECT_FALSE ((bool)processor.copyState().getProperty (ids::glow));
    EXPECT_FALSE (itemsOf (editor.buildHeaderMenu (HeaderMenu::view))[1].isTicked);
    editor.handleHeaderMenuResult (HeaderMenu::view, 20);
    EXPECT_TRUE ((bool)processor.copyState().getProperty (ids::glow));

    const auto before = processor.copyState();
    for (const auto id : { 0, -1, 14, 23, 99 })
        editor.handleHeaderMenuResult (HeaderMenu::view, id);
    EXPECT_TRUE (processor.copyState().isEquivalentTo (before)) << "ids outside the menu change nothing";
}

TEST (EditorMenus, TurningResetOnPlayOffStopsThePlayStartResetAtOnce)
{
    struct Case
    {
        const char* name;
        bool toggle, expectReset;
    };
    constexpr Case cases[] = {
        { "left on: the transport's start clears the readings", false, true },
        { "turned off: the next start keeps them", true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        test::TestPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);
        Editor editor (processor, makeRecordingPanel);
        measureLoudProgramme (processor);

        if (c.toggle)
        {
            editor.handleHeaderMenuResult (HeaderMenu::view, 21);
            EXPECT_FALSE ((bool)processor.copyState().getProperty (ids::resetOnPlay));
            EXPECT_FALSE (itemsOf (editor.buildHeaderMenu (HeaderMenu::view))[3].isTicked);
        }

        playHead.playing = true;
        processBlock (processor, 0.0f);
        EXPECT_EQ (readingsCleared (processor), c.expectReset);
        processor.setPlayHead (nullptr);
    }
}

TEST (EditorMenus, ResetLoudnessNowClearsTheReadingsOnTheNextBlockAndCommitsNothing)
{
    Processor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    Editor editor (processor, makeRecordingPanel);
    measureLoudProgramme (processor);

    // A tree the editor did not push: any commit would replace it.
    auto elsewhere = test::stateWithPanels ({ PanelType::oscilloscope });
    elsewhere.setProperty (ids::palette, 5, nullptr);
    processor.replaceState (elsewhere, false);

    editor.handleHeaderMenuResult (HeaderMenu::view, 22);
    EXPECT_FALSE (readingsCleared (processor)) << "the audio thread clears them, not the menu";
    processBlock (processor, 0.0f, 0);
    EXPECT_FALSE (readingsCleared (processor)) << "an empty block leaves the request pending";
    processBlock (processor, 0.0f);
    EXPECT_TRUE (readingsCleared (processor));
    EXPECT_TRUE (processor.copyState().isEquivalentTo (sanitiseState (elsewhere)));
}

TEST (EditorMenus, ResetLayoutKeepsThePaletteAndWindowSizeAndRestoresTheDefaults)
{
    Processor processor;
    auto state = test::stateWithPanels ({ PanelType::oscilloscope, PanelType::spectrogram }, 900, 500);
    state.setProperty (ids::palette, 6, nullptr).setProperty (ids::rows, 2, nullptr);
    state.setProperty (ids::glow, false, nullptr).setProperty (ids::resetOnPlay, false, nullptr);
    processor.replaceState (state, false);
    Editor editor (processor, makeRecordingPanel);
    ASSERT_FALSE (processor.isResetOnPlayEnabled());

    editor.handleHeaderMenuResult (HeaderMenu::view, 30);

    auto expected = makeDefaultState();
    expected.setProperty (ids::palette, 6, nullptr).setProperty (ids::width, 900, nullptr).setProperty (ids::height, 500, nullptr);
    EXPECT_TRUE (editor.getWorkingState().isEquivalentTo (expected)) << editor.getWorkingState().toXmlString();
    EXPECT_TRUE (processor.copyState().isEquivalentTo (expected));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 900, 500));
    ASSERT_EQ (editor.getPanels().size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (editor.getPanels()[(size_t)i]->node, editor.getWorkingState().getChild (i));
    EXPECT_EQ (findPaletteButton (editor)->palette, 6);
    EXPECT_TRUE (processor.isResetOnPlayEnabled());
}

TEST (EditorMenus, RemovingTheLastPanelShowsTheEmptyStateHint)
{
    Processor processor;
    processor.replaceState (test::stateWithPanels ({ PanelType::loudness }), false);
    Editor editor (processor, makeRecordingPanel);
    const juce::Rectangle<int> hint (540, 130, 200, 30);
    EXPECT_EQ (test::countBrightPixels (editor.createComponentSnapshot (editor.getLocalBounds()), hint), 0);

    // "Remove panel" in the panel's own menu: the removal arrives later, on the message thread.
    editor.getPanels()[0]->handleOptionsMenuResult (Panel::removeItemId);
    EXPECT_EQ (editor.getPanels().size(), 1u);
    test::runPendingMessages();

    EXPECT_TRUE (editor.getPanels().empty());
    EXPECT_EQ (processor.copyState().getNumChildren(), 0);
    EXPECT_GT (test::countBrightPixels (editor.createComponentSnapshot (editor.getLocalBounds()), hint), 20);
}

TEST (EditorMenus, AResultArrivingAfterTheEditorIsGoneDoesNothing)
{
    struct Case
    {
        const char* name;
        HeaderMenu menu;
        int id;
    };
    const Case cases[] = {
        { "add", HeaderMenu::add, 1 },
        { "palette", HeaderMenu::palette, 5 },
        { "rows", HeaderMenu::view, 13 },
        { "glow", HeaderMenu::view, 20 },
        { "reset on play", HeaderMenu::view, 21 },
        { "reset loudness now", HeaderMenu::view, 22 },
        { "reset layout", HeaderMenu::view, 30 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        processor.replaceState (test::stateWithPanels ({ PanelType::history, PanelType::stereo }, 1000, 300), false);

        // While the editor lives, the same callback does change something.
        {
            Editor editor (processor, makeRecordingPanel);
            const auto opened = processor.copyState();
            editor.makeHeaderMenuCallback (c.menu) (c.id);
            EXPECT_TRUE (! processor.copyState().isEquivalentTo (opened) || processor.isLoudnessResetPending());
            processBlock (processor, 0.0f, 480); // which performs a pending reset
            processor.replaceState (test::stateWithPanels ({ PanelType::history, PanelType::stereo }, 1000, 300), false);
        }

        auto editor = std::make_unique<Editor> (processor, makeRecordingPanel);
        const auto callback = editor->makeHeaderMenuCallback (c.menu);
        const auto before = processor.copyState();
        editor.reset();
        callback (c.id);
        EXPECT_TRUE (processor.copyState().isEquivalentTo (before));
        EXPECT_FALSE (processor.isLoudnessResetPending());
        EXPECT_FALSE (processor.isLoudnessResetPending());
    }
}

TEST (EditorMenus, ClosingOneEditorDismissesOnlyItsOwnMenus)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "menus open only on a display (the tests run under xvfb-run)";
    test::ignoreXErrorsAsHostsDo();

    Processor firstProcessor, secondProcessor;
    auto first = std::make_unique<Editor> (firstProcessor, makeRecordingPanel);
    auto second = std::make_unique<Editor> (secondProcessor, makeRecordingPanel);
    for (auto* editor : { first.get(), second.get() })
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    using Window = juce::Component::SafePointer<juce::Component>;
    const auto open = [] (std::function<void()> show)
    {
        show();
        return Window (juce::Component::getCurrentlyModalComponent());
    };
    const auto firstView = open ([&]
        { first->showViewMenu(); });
    const auto firstPanelMenu = open ([&]
        { first->getPanels()[0]->showOptionsMenu(); });
    const auto secondPalette = open ([&]
        { second->showPaletteMenu(); });
    const auto secondPanelMenu = open ([&]
        { second->getPanels()[1]->showOptionsMenu(); });
    const std::vector<Window> firstMenus { firstView, firstPanelMenu }, secondMenus { secondPalette, secondPanelMenu };
    for (const auto& menu : { firstView, firstPanelMenu, secondPalette, secondPanelMenu })
    {
        ASSERT_NE (menu, nullptr);
        EXPECT_TRUE (menu->isVisible());
    }
    EXPECT_EQ (&secondPalette->getLookAndFeel(), &second->getLookAndFeel()) << "menus take their editor's look";
    EXPECT_EQ (&secondPanelMenu->getLookAndFeel(), &second->getLookAndFeel());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 4);

    // Checked before any message is delivered: a menu also closes itself, a moment later, once no window of the
    // process has the keyboard focus.
    first.reset();
    for (const auto& menu : firstMenus)
        EXPECT_TRUE (menu == nullptr || (! menu->isVisible() && ! menu->isCurrentlyModal (false)));
    for (const auto& menu : secondMenus)
    {
        ASSERT_NE (menu, nullptr);
        EXPECT_TRUE (menu->isVisible()) << "another instance's menus stay open";
        EXPECT_TRUE (menu->isCurrentlyModal (false));
    }
    test::runPendingMessages();
    for (const auto& menu : firstMenus)
        EXPECT_EQ (menu, nullptr) << "the closed editor's menus are deleted";

    second.reset();
    test::runPendingMessages();
    for (const auto& menu : secondMenus)
        EXPECT_EQ (menu, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace velmora
