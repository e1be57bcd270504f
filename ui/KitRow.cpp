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
        kitSelector.addItem (kitList[i].label, (int) i + 2);

    kitSelector.setSelectedId (kits::comboIdForKit (kitList, currentKit), juce::dontSendNotification);
}

std::optional<juce::File> KitRow::chosenKit() const
{
    return kits::kitForComboId (kitList, kitSelector.getSelectedId());
}
