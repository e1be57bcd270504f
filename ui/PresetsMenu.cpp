/*
 * Builds the popup whose item ids are the preset and file-action constants themselves, so the id a
 * selection yields identifies the choice directly.
 */
#include "ui/PresetsMenu.h"

#include "settings/Presets.h"

namespace presets
{
juce::PopupMenu createPresetsMenu()
{
    juce::PopupMenu menu;

    // Relies on the preset ids being consecutive from first to last.
    for (int id = modernMetal; id <= practicePlayAlong; ++id)
        menu.addItem (id, builtInPresetName (id));

    menu.addSeparator();
    menu.addItem (saveJson, "Guardar / exportar JSON");
    menu.addItem (loadJson, "Cargar / importar JSON");
    menu.addItem (openLibrary, "Abrir biblioteca de presets");
    return menu;
}
} // namespace presets
