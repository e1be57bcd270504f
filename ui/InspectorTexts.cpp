#include "ui/InspectorTexts.h"

#include <cmath>
#include <set>

namespace inspector
{
juce::String mappedNotesText (const MidiMap& map, PieceId id, const juce::String& separator)
{
    std::set<int> notes;

    for (const auto& [key, mapped] : map)
        if (mapped == id && key >= 0 && key < mapKeyCount)
            notes.insert (mapKeyNote (key));

    juce::StringArray parts;
    for (auto note : notes)
        parts.add (juce::String (note));

    return parts.joinIntoString (separator);
}

juce::String noteListText (const MidiMap& map, PieceId id)
{
    const auto notes = mappedNotesText (map, id, " / ");
    return notes.isNotEmpty() ? notes : juce::String ("Sin notas asignadas");
}

juce::String midiChipText (const MidiMap& map, PieceId id)
{
    const auto notes = mappedNotesText (map, id, " / ");
    return notes.isNotEmpty() ? "MIDI " + notes : juce::String ("Sin mapa");
}

juce::String pieceKindText (PieceId id)
{
    return pieceKindLabel (pieceKind (id));
}

juce::String displayName (PieceId id)
{
    return piece::isValid (id) ? juce::String::fromUTF8 (pieceTable[id].displayName) : juce::String();
}

juce::String forceText (int velocity)
{
    return juce::String (velocity) + " / 127";
}

juce::String soundStatusText (PieceId id, int lastLayer, int hiHatOpenPercent)
{
    if (id == piece::hihat)
    {
        const int o = hiHatOpenPercent;

        if (o < 0)
            return "Hi-hat: sin golpe";

        const char* opening = o == 0 ? "cerrado" : (o < 100 ? "entreabierto" : "abierto");
        return "Hi-hat: " + juce::String (opening) + " (" + juce::String (o) + "%)";
    }

    switch (lastLayer)
    {
    case -1:
        return "Sonido: sin golpe";
    case -2:
        return "Sonido: sintetico";
    case 0:
        return "Sonido del golpe: suave";
    case 1:
        return "Sonido del golpe: medio";
    case 2:
        return "Sonido del golpe: fuerte";
    default:
        break;
    }

    return "Sonido: sin golpe";
}

juce::String pedalStatusText (bool cc4On, int pedalPosition)
{
    if (! cc4On)
        return "Pedal: por notas MIDI";

    if (pedalPosition < 0)
        return "Pedal: esperando CC4";

    // Single precision, halves away from zero.
    const float closedness = juce::jlimit (0.0f, 1.0f, ((float) pedalPosition - 8.0f) / 111.0f);
    const int opening = (int) std::lround ((1.0f - closedness) * 100.0f);
    return "Pedal: " + juce::String (opening) + "% abierto";
}

juce::String volumeText (double gain)
{
    if (! (gain > 0.0))
        return "-inf dB";

    return juce::String (20.0 * std::log10 (gain), 1) + " dB";
}

double volumeFromText (const juce::String& text)
{
    if (text.contains ("inf"))
        return 0.0;

    return std::pow (10.0, text.trim().getDoubleValue() / 20.0);
}

int testHitValue (int pieceSelectorId, int velocityId) noexcept
{
    if (pieceSelectorId < 1 || pieceSelectorId > piece::count)
        return -1;

    const int velocity = velocityId > 0 ? velocityId : 64;
    return (pieceSelectorId - 1) * 128 + juce::jlimit (1, 127, velocity);
}

juce::String testHitText (PieceId id)
{
    return "Ultimo golpe: " + displayName (id) + " (prueba)";
}

Texts textsFor (const Reading& r, const MidiMap& map)
{
    const PieceId p = juce::jlimit (0, piece::count - 1, r.piece);
    Texts t;
    t.pieceName = displayName (p);
    t.pieceKind = pieceKindText (p);
    t.midiChip = midiChipText (map, p);
    t.notes = noteListText (map, p);
    t.force = forceText (r.lastVelocity);
    t.sound = soundStatusText (p, r.lastLayer, r.hiHatOpenPercent);
    t.pedalVisible = showsPedalStatus (p);
    t.pedal = t.pedalVisible ? pedalStatusText (r.cc4On, r.pedalPosition) : juce::String();
    return t;
}
} // namespace inspector
