#pragma once

#include <juce_graphics/juce_graphics.h>

/** The play page's layout as a pure function: the page size and the few switches
    that change it go in, every child's bounds and every painted area come out.
    PlayPage::resized only applies the result, so every rectangle can be checked
    without a window.

    Sizes never become negative: a strip taken from a rectangle is at most as large
    as what is left of it. */
namespace playlayout
{
/** The reference photo's size when it is not known otherwise. */
inline constexpr int defaultPhotoWidth = 1344;
inline constexpr int defaultPhotoHeight = 756;
/** The module choice and "Pads" beside the map buttons: what they add to the kit's first row. */
inline constexpr int moduleStripWidth = 280;

struct Input
{
    int width = 0;
    int height = 0;
    bool libraryShown = true;    // the "Canciones" toggle
    bool libraryExists = false;  // the library panel has been created
    bool referenceView = true;   // "Kit 3D" chosen
    bool photoAvailable = false; // the reference photo and its masks decoded
    int photoWidth = defaultPhotoWidth;
    int photoHeight = defaultPhotoHeight;
    bool midiViewOn = false; // "Ver MIDI"
};

using Rect = juce::Rectangle<int>;

/** The transport block at the bottom of the page. */
struct Transport
{
    Rect area;      // the card (transportArea)
    Rect songBadge; // songBadgeArea
    Rect songName;
    Rect songSubtitle; // songSubtitleArea
    Rect tempoLoop;    // "Tempo y loop"
    Rect songs;        // "Canciones"
    Rect openAudio;    // "Abrir audio"
    Rect play, stop, time, position;
    Rect record, takes; // "Grabar", "Tomas": after "Stop"; the position slider gives them its room
    Rect drumsCaption; // "Batería"
    Rect drumVolume;
    Rect musicCaption; // "Música"
    Rect musicVolume;
};

/** The sound inspector column. */
struct Inspector
{
    Rect area;   // the card (inspectorArea)
    Rect header; // "AJUSTES DE SONIDO"
    Rect midiChip;
    Rect pieceName, pieceKind;
    Rect rule;      // inspectorRule
    Rect forceCard; // forceCardArea
    Rect forceCaption, forceValue;
    Rect forceBar; // forceBarArea
    Rect soundStatus;
    Rect pedalStatus;
    bool compact = false; // less than 212 px for the sliders: tighter rows
    Rect pitchSlider, pitchCaption;
    Rect volumeSlider, volumeCaption;
    Rect reverbSlider, reverbCaption;
    Rect notesCaption, noteList;
    Rect variationsCaption, variations; // the piece's own "Variaciones", where the card has room
    Rect testVelocity, testPiece; // the test velocity list, "Probar pieza"
};

struct Layout
{
    // Top row: kit controls, and the panel buttons at its right (or on their own row).
    Rect kitCaption, kitSelector, variations, loadKit, kitsFolder, kitLine;
    Rect viewToggle, mixer, effects, presets, cymbals;
    Rect panelGroupArea;

    // Status strip at the bottom.
    Rect audioDeviceLine;
    Rect statusStrip; // the statistics line's bounds
    float statisticsFontSize = 14.0f;

    Transport transport;

    Rect libraryArea;  // empty while the library is hidden or does not exist
    Rect libraryPanel; // the panel's bounds; only meaningful when libraryArea is not empty

    Inspector inspector;

    // The central kit area.
    Rect kitCardArea;
    Rect probarCaption, pieceSelector, listen, pedalCC4; // "Probar", the selector, "Escuchar", "Pedal CC4"
    Rect midiLogButton, restoreMap, learn;               // "Ver MIDI", "Restaurar mapa", "Mapear MIDI"
    Rect moduleCaption, moduleSelector, padsButton;      // "Módulo", its choice, "Pads" (before "Mapear MIDI")
    Rect kitRule;
    Rect statusLine, lastHit;
    Rect midiLogArea, midiClear, midiConnection, midiLog; // empty unless the MIDI view is on
    Rect kitViewSpace;                                    // what the kit picture may use
    Rect kitViewArea;                                     // where it is drawn
};

Layout compute (const Input& input);

/** Where the kit picture goes in its space: the photo scaled to fit and centred in the
    reference view (empty when there is no space), else a column at most twice as wide
    as high, centred horizontally. */
Rect fitKitView (Rect space, bool referenceView, bool photoAvailable, int photoWidth, int photoHeight);
} // namespace playlayout
