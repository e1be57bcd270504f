#include "ui/KitRow.h"

#include "engine/SampleChooser.h"

KitRow::KitRow()
{
    loadKitButton.setComponentID ("ui-icon-file");
    kitsFolderButton.setComponentID ("ui-icon-folder");
    for (int m = 0; m < variation::modeCount; ++m)
        variationsSelector.addItem (juce::String::fromUTF8 (variation::modeLabel ((variation::Mode) m)), m + 1);
    variationsSelector.setTooltip ("Variaciones: como se alternan los samples de cada capa de velocidad");
    showVariations (-1);
}

void KitRow::showVariations (int kitMode)
{
    variationsSelector.setSelectedId ((int) variation::effectiveMode (-1, kitMode, -1) + 1, juce::dontSendNotification);
}

int KitRow::chosenVariations() const
{
    return variation::checkedMode (variationsSelector.getSelectedId() - 1);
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
