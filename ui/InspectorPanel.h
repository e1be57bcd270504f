#pragma once

#include "ui/PlayLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The sound inspector column ("AJUSTES DE SONIDO") with the kit line and the last-hit
    line, as controls of the play page: addTo() makes them the page's children in their
    order, place() puts them where the layout says. */
struct InspectorPanel
{
    InspectorPanel();

    /** Adds every control as a visible child of the page (the captions in front of their sliders). */
    void addTo (juce::Component& page);
    void place (const playlayout::Inspector& area);

    juce::Label kitLine;
    juce::Label lastHit { {}, "Sin golpes" };
    juce::Label header { {}, "AJUSTES DE SONIDO" };
    juce::Label pieceName;
    juce::Label pieceKind;
    juce::Label midiChip;
    juce::Label forceCaption { {}, "Fuerza del golpe" };
    juce::Label forceValue { {}, "0 / 127" };
    juce::Label pitchCaption { {}, "Tono (grave/agudo)" };
    juce::Label volumeCaption { {}, "Volumen de pieza" };
    juce::Label reverbCaption;
    juce::Label notesCaption { {}, "Notas MIDI de la pieza" };
    juce::Label noteList;
    juce::Label soundStatus;
    juce::Label pedalStatus;
    juce::Slider pitchSlider;
    juce::Slider volumeSlider;
    juce::Slider reverbSlider;
    juce::ComboBox testVelocity;
    /** The selected piece's own "Variaciones": id 1 "Como el kit", id m + 2 the variation::Mode m. */
    juce::Label variationsCaption { {}, "Variaciones de la pieza" };
    juce::ComboBox pieceVariations;
    juce::TextButton testPieceButton { "Probar pieza" };

    JUCE_DECLARE_NON_COPYABLE (InspectorPanel)
};
