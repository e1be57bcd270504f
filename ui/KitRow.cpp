#include "ui/KitRow.h"

KitRow::KitRow()
{
    loadKitButton.setComponentID ("ui-icon-file");
    kitsFolderButton.setComponentID ("ui-icon-folder");
}

void KitRow::show (std::vector<kits::KitListItem> list, const juce::File& currentKit)
{
    kitList = std::move (list);

    kitSelector.clear (juce::dontSendNotification);
    kitSelector.addItem (kits::studioDefaultName, 1);
    for (size_t i = 0; i < kitList.size(); ++i)
    {
        // Hydrogen kits come last, under their own heading.
        if (kitList[i].hydrogenSource != juce::File() && (i == 0 || kitList[i - 1].hydrogenSource == juce::File()))
            kitSelector.addSectionHeading ("Kits de Hydrogen");
        kitSelector.addItem (kitList[i].label, (int) i + 2);
    }

    kitSelector.setSelectedId (kits::comboIdForKit (kitList, currentKit), juce::dontSendNotification);
}

std::optional<juce::File> KitRow::chosenKit() const
{
    return kits::kitForComboId (kitList, kitSelector.getSelectedId());
}

std::optional<kits::KitListItem> KitRow::chosenItem() const
{
    const int index = kitSelector.getSelectedId() - 2;
    if (index < 0 || index >= (int) kitList.size())
        return std::nullopt;
    return kitList[(size_t) index];
}
