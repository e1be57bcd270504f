#pragma once

#include "kits/KitDiscovery.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

/** The kit controls of the play page's top row: "Cargar kit" with its folder chooser,
    "Carpeta kits", and the kit selector with the list it shows (combo id 1 is
    "Studio Default", id k + 2 the k-th kit of the list). Message thread. */
struct KitRow
{
    KitRow();

    /** Shows the list and selects the current kit, without notification. */
    void show (std::vector<kits::KitListItem> list, const juce::File& currentKit);
    /** The kit the selector names now, nothing for no valid choice. */
    std::optional<juce::File> chosenKit() const;
    /** The list entry the selector names now, nothing for "Studio Default" or no choice. */
    std::optional<kits::KitListItem> chosenItem() const;

    juce::TextButton loadKitButton { "Cargar kit" };
    juce::TextButton kitsFolderButton { "Carpeta kits" };
    juce::ComboBox kitSelector;
    /** "Variaciones" of the playing kit: item id = variation::Mode + 1. */
    juce::ComboBox variationsSelector;
    /** Shows a kit's setting (-1, not set, shows the mode it plays with), without notification. */
    void showVariations (int kitMode);
    /** The chosen mode, -1 for none. */
    int chosenVariations() const;
    std::vector<kits::KitListItem> kitList;
    std::unique_ptr<juce::FileChooser> kitChooser;

    JUCE_DECLARE_NON_COPYABLE (KitRow)
};
