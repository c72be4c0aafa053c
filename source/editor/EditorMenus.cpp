#include "editor/EditorMenus.h"

#include "editor/Editor.h"
#include "processor/PanelCatalogue.h"
#include "processor/StateTree.h"
#include "theme/Palettes.h"

#include <algorithm>
#include <vector>

namespace velmora
{
namespace
{
    constexpr int swatchWidthPx = 64;
    constexpr int swatchHeightPx = 16;

    static_assert (rowsItems.size() == maxRows + 1, "one rows item per setting, automatic included");
} // namespace

void Editor::showAddMenu()
{
    showHeaderMenu (HeaderMenu::add, addButton);
}

void Editor::showPaletteMenu()
{
    showHeaderMenu (HeaderMenu::palette, paletteButton);
}

void Editor::showViewMenu()
{
    showHeaderMenu (HeaderMenu::view, viewButton);
}

juce::PopupMenu Editor::buildHeaderMenu (HeaderMenu menu) const
{
    juce::PopupMenu result;
    if (menu == HeaderMenu::add)
    {
        result.addSectionHeader ("Add a panel");
        const auto canAdd = (int)panels.size() < maxPanels;
        for (int type = 0; type < numPanelTypes; ++type)
            result.addItem (firstAddItemId + type, getPanelTypeName (type), canAdd, false);
    }
    else if (menu == HeaderMenu::palette)
    {
        result.addSectionHeader ("Colour palette");
        for (int index = 0; index < numPalettes; ++index)
        {
            const auto& palette = theme::palettes[(size_t)index];
            juce::PopupMenu::Item item (palette.name);
            item.itemID = firstPaletteItemId + index;
            item.isTicked = index == context.palette;
            item.image = std::make_unique<juce::DrawableImage> (theme::makePaletteSwatch (palette, swatchWidthPx, swatchHeightPx));
            result.addItem (std::move (item));
        }
    }
    else
    {
        const int rows = workingState.getProperty (ids::rows, 0);
        juce::PopupMenu rowsMenu;
        for (size_t i = 0; i < rowsItems.size(); ++i)
            rowsMenu.addItem (rowsItems[i].id, rowsItems[i].text, true, rows == (int)i);
        result.addSubMenu ("Rows", rowsMenu, true);
        result.addItem (glowItem.id, glowItem.text, true, workingState.getProperty (ids::glow, true));
        result.addSeparator();
        result.addItem (resetOnPlayItem.id, resetOnPlayItem.text, true, workingState.getProperty (ids::resetOnPlay, true));
        result.addItem (resetLoudnessNowItem.id, resetLoudnessNowItem.text, true, false);
        result.addSeparator();
        result.addItem (resetLayoutItem.id, resetLayoutItem.text, true, false);
    }
    return result;
}

void Editor::handleHeaderMenuResult (HeaderMenu menu, int id)
{
    if (id <= 0)
        return;

    if (menu == HeaderMenu::add)
    {
        addPanel ((PanelType)(id - firstAddItemId));
    }
    else if (menu == HeaderMenu::palette)
    {
        choosePalette (id);
    }
    else
    {
        handleViewMenuResult (id);
    }
}

std::function<void (int)> Editor::makeHeaderMenuCallback (HeaderMenu menu)
{
    return [safe = juce::Component::SafePointer<Editor> (this), menu] (int id)
    {
        if (safe != nullptr)
            safe->handleHeaderMenuResult (menu, id);
    };
}

void Editor::showHeaderMenu (HeaderMenu menu, juce::Component& button)
{
    // An editor that is not on screen (headless, or painted off-screen) has nowhere to place a menu.
    if (getPeer() == nullptr || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    auto shown = buildHeaderMenu (menu);
    // A menu window has no parent component, so it takes the project look and feel only when told.
    shown.setLookAndFeel (&lookAndFeel);
    shown.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button), makeHeaderMenuCallback (menu));
}

void Editor::choosePalette (int id)
{
    const auto palette = juce::jmin (id - firstPaletteItemId, numPalettes - 1);
    workingState.setProperty (ids::palette, palette, nullptr);
    context.palette = palette;
    paletteButton.palette = palette;
    commitState();
    repaint();
}

void Editor::handleViewMenuResult (int id)
{
    for (size_t i = 0; i < rowsItems.size(); ++i)
    {
        if (id != rowsItems[i].id)
            continue;
        workingState.setProperty (ids::rows, (int)i, nullptr);
        layoutPanels();
        commitState();
        return;
    }

    if (id == glowItem.id)
    {
        workingState.setProperty (ids::glow, ! (bool)workingState.getProperty (ids::glow, true), nullptr);
        commitState();
        repaint();
    }
    else if (id == resetOnPlayItem.id)
    {
        // The commit carries the flag to the audio thread at once.
        workingState.setProperty (ids::resetOnPlay, ! (bool)workingState.getProperty (ids::resetOnPlay, true), nullptr);
        commitState();
    }
    else if (id == resetLoudnessNowItem.id)
    {
        processor.requestLoudnessReset();
    }
    else if (id == resetLayoutItem.id)
    {
        resetLayout();
    }
}

void Editor::resetLayout()
{
    auto defaults = makeDefaultState();
    defaults.setProperty (ids::palette, workingState.getProperty (ids::palette, 0), nullptr);
    workingState = defaults;
    rebuildPanels();
    // The commit stores the current window size, so the window keeps it.
    commitState();
}

void Editor::dismissOwnMenus()
{
    // Every menu this editor or one of its panels opens is styled by this editor's own look and feel, so that
    // tells its windows from those of other instances in the same host process, which must stay open.
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    if (modal == nullptr)
        return;

    std::vector<juce::Component::SafePointer<juce::Component>> own;
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* window = modal->getModalComponent (i); window != this && &window->getLookAndFeel() == &lookAndFeel)
            own.emplace_back (window);

    for (auto& window : own)
    {
        if (window == nullptr)
            continue;
        // Its look and feel dies with the editor; the window itself goes once its dismissal is delivered.
        window->setLookAndFeel (nullptr);
        window->setVisible (false);
        window->exitModalState (0);
    }
}
} // namespace velmora
