// The play page's drum module choice and its "Pads" window: the module's map with its zones,
// and the pad conditioning, both kept by MidiLearn with the map.

#include "ui/PlayPage.h"

#include "midi/ModuleMaps.h"
#include "theme/Theme.h"
#include "ui/PadPanel.h"
#include "ui/ToolWindow.h"

// Fills the module selector from modules::all(), applies a choice through midiLearn and opens the
// pad conditioning window. Selector ids are the position in modules::all() plus one, and
// setUpModuleControls, showModule and moduleChosen must keep to that same numbering. A choice goes
// from the selector into midiLearn and from there back to the tooltip, the status line, the
// inspector and the kit view.
void PlayPage::setUpModuleControls()
{
    moduleCaption.setText (juce::String::fromUTF8 ("Módulo"), juce::dontSendNotification);
    moduleCaption.setFont (studio::textFont (14.0f));
    moduleCaption.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
    moduleCaption.setJustificationType (juce::Justification::centredRight);

    int id = 1;
    for (const auto& m : modules::all())
        moduleSelector.addItem (juce::String::fromUTF8 (m.displayName), id++);
    moduleSelector.setTooltip (juce::String::fromUTF8 (
        "Módulo de batería: su mapa de notas con aros, bordes y campanas; Mapear MIDI ajusta encima"));
    moduleSelector.onChange = [this] { moduleChosen(); };
    showModule();

    padsButton.setTooltip (juce::String::fromUTF8 (
        "Curva de velocidad, mínimo, máscara de redisparo, diafonía y guarda de hi-hat por pieza"));
    padsButton.onClick = [this] { openPads(); };

    for (auto* c : std::initializer_list<juce::Component*> { &moduleCaption, &moduleSelector, &padsButton })
        addAndMakeVisible (c);
}

// The selection is set without notification, so showing the module does not run moduleChosen
// again. If no module has midiLearn's id, the selector keeps what it showed.
void PlayPage::showModule()
{
    // "Restaurar mapa" goes back to the chosen module's map: the factory one for General MIDI.
    restoreMapButton.setTooltip (midiLearn.moduleId == modules::defaultId
                                     ? juce::String ("Restaurar el mapeo MIDI de fabrica")
                                     : juce::String::fromUTF8 ("Restaurar el mapa MIDI del módulo elegido"));
    int id = 1;
    for (const auto& m : modules::all())
    {
        if (midiLearn.moduleId == m.id)
            moduleSelector.setSelectedId (id, juce::dontSendNotification);
        ++id;
    }
}

void PlayPage::moduleChosen()
{
    // Id 3 gives index 2. With nothing selected the id is 0 and the index -1, which the range
    // check turns away.
    const int index = moduleSelector.getSelectedId() - 1;
    if (! juce::isPositiveAndBelow (index, (int) modules::all().size()))
        return;
    const auto& module = modules::all()[(size_t) index];
    // Picking the module already in effect ends here, so chooseModule does not run over the
    // present map.
    if (midiLearn.moduleId == module.id)
        return;

    const bool saved = midiLearn.chooseModule (module.id);
    showLearnState();
    showModule();
    statusLine.setText (saved
                            ? juce::String::fromUTF8 ("Mapa del módulo: ") + juce::String::fromUTF8 (module.displayName)
                            : juce::String (MidiLearn::saveFailedText),
                        juce::dontSendNotification);
    // Done after a failed save too; only the status text depends on the result.
    refreshInspector();
    repaintKitView();
}

void PlayPage::openPads()
{
    if (padsWindow != nullptr)
    {
        // The panel outlives the closing of its window, so it gets midiLearn's present values
        // before it is seen again.
        padPanel->showConditioning (midiLearn.padConditioning);
        padsWindow->setVisible (true);
        padsWindow->toFront (true);
        return;
    }

    // Kept beside the window so that a later call can refresh it; it is used there only once
    // padsWindow is known to exist.
    padPanel = new PadPanel (midiLearn.padConditioning,
                             [this] (const PadConditioning& c)
                             {
                                 // Runs for a change reported by the panel; a successful save
                                 // leaves the status line alone.
                                 if (! midiLearn.setPadConditioning (c))
                                     statusLine.setText (MidiLearn::saveFailedText, juce::dontSendNotification);
                             });
    padsWindow = std::make_unique<ToolWindow> ("Pads", padPanel);
}
