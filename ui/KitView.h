#pragma once

#include "core/PieceModel.h"
#include "midi/MidiMap.h"
#include "ui/ReferenceKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

/** What the kit picture shows, gathered by the page for one paint or one mouse event. */
struct KitViewState
{
    bool referenceView = true; // "Kit 3D" chosen (the picture is drawn only when the kit is available)
    PieceId selected = 0;      // the piece selector's piece
    PieceId hovered = piece::none;
    bool learnActive = false;
    bool pedalCC4 = false;  // the "Pedal CC4" switch
    int pedalPosition = -1; // last controller-4 value, -1 = none yet
    double nowMs = 0.0;     // the high-resolution millisecond counter
    const std::array<double, piece::count>* lastHitTime = nullptr;
    const std::array<int, piece::count>* lastHitVelocity = nullptr;
    const MidiMap* midiMap = nullptr;
};

/** The rules of the kit picture as plain functions, so that they can be checked without
    painting. */
namespace kitview
{
inline constexpr juce::uint32 glowColour = 0xFFFFD0AC;
inline constexpr juce::uint32 learnAmber = 0xFFFFD65A;
inline constexpr juce::uint32 lightColour = 0xFFF7F7F7;

/** Where a piece sits in the reference photo (fractions of its width and height) and where
    its label chip goes relative to that point, in the same units. */
struct ChipAnchor
{
    float ax, ay, dx, dy;
};
/** Indexed by PieceId; the points belong to the embedded photo. */
extern const ChipAnchor chipAnchors[piece::count];

/** How long a hit stays lit: 320 ms for a cymbal, 180 ms for the others. */
double glowWindowMs (PieceId id) noexcept;

struct Glow
{
    float level = 0.0f; // 1 at the hit, falling to 0 at the end of the window
    float alpha = 0.0f; // of the glow overlay: (velocity / 127 x 0.5 + 0.23) x level
};
/** The glow of a piece hit at hitTimeMs (0 = never) with the velocity, seen at nowMs. */
Glow hitGlow (PieceId id, double hitTimeMs, int velocity, double nowMs) noexcept;

/** The pedal overlay's alpha, 0.08 open to 0.30 fully pressed; nothing while the "Pedal CC4"
    switch is off or no controller value has arrived. */
std::optional<float> pedalOverlayAlpha (bool pedalCC4, int pedalPosition) noexcept;

/** The distinct notes mapped to the piece, ascending, joined by the separator. */
juce::String mappedNotesText (const MidiMap& map, PieceId id, const juce::String& separator);

/** The classic view's note list: the note of every key of the piece in key order,
    space separated, so a note on two channels appears twice. */
juce::String classicNotesText (const MidiMap& map, PieceId id);

struct ChipFonts
{
    float size;
    juce::Font name, notes;
};
/** Name font Semibold clamp (width / 45, 14, 16); notes font plain, one point smaller. */
ChipFonts chipFonts (int areaWidth);

/** The width of a line of text as the glyph arrangement lays it out. */
float textWidth (const juce::Font& font, const juce::String& text);

/** The label chip of a piece in the reference view; empty for an empty area. The chips of
    the two rack toms stay on their own side of the kit's middle. */
juce::Rectangle<int> chipBounds (juce::Rectangle<int> area, PieceId id, const MidiMap& map);

struct ChipText
{
    juce::String notes;             // possibly shortened to its first note + "+"
    juce::Rectangle<int> nameArea;  // the whole text area when there are no notes
    juce::Rectangle<int> notesArea; // empty when there are no notes
};
/** Shares a chip's text area between the display name and the notes, which get at most
    45 % of it; notes that do not fit are cut to the first one followed by "+". */
ChipText layOutChipText (juce::Rectangle<int> textArea, const juce::String& name, const juce::String& notes,
                         const ChipFonts& fonts);

/** The first piece whose classic-view circle contains the point, -1 for none. */
PieceId classicPieceAt (juce::Rectangle<int> area, juce::Point<float> point) noexcept;
} // namespace kitview

/** The kit picture in the middle of the play page: the reference photo with its ten
    masks ("Kit 3D") or ten drawn circles ("Kit 2D"). A plain class: the page forwards
    its paint and mouse events to it with the layout's kitViewArea. Message thread. */
class KitView
{
public:
    /** Decodes the reference kit's images. */
    KitView();
    /** Uses the given reference kit (tests). */
    explicit KitView (ReferenceKit kit);

    /** The photo and every mask decoded with the photo's proportions. */
    bool isReferenceKitAvailable() const noexcept { return referenceKit.isAvailable(); }
    /** The photo's size, for the layout. */
    int getPhotoWidth() const noexcept { return isReferenceKitAvailable() ? referenceKit.getPhoto().getWidth() : 1344; }
    int getPhotoHeight() const noexcept
    {
        return isReferenceKitAvailable() ? referenceKit.getPhoto().getHeight() : 756;
    }

    const ReferenceKit& getReferenceKit() const noexcept { return referenceKit; }

    /** Called after each layout: rescales the cached photo when kitViewArea's size changed. */
    void updateScaledPhoto (juce::Rectangle<int> kitViewArea);

    /** Draws the view into kitViewArea (nothing when it is smaller than 1 x 1). */
    void paint (juce::Graphics& g, juce::Rectangle<int> kitViewArea, const KitViewState& state) const;

    /** The piece under a position for a hover (reference view only; -1 elsewhere). */
    PieceId hoveredPieceAt (juce::Point<float> position, juce::Rectangle<int> kitViewArea,
                            const KitViewState& state) const;
    /** The piece a click at the position selects, -1 for none (outside kitViewArea too). */
    PieceId pieceAt (juce::Point<float> position, juce::Rectangle<int> kitViewArea, const KitViewState& state) const;

private:
    bool showsReference (const KitViewState& state) const noexcept
    {
        return state.referenceView && referenceKit.isAvailable();
    }

    PieceId referencePieceAt (juce::Point<float> position, juce::Rectangle<int> area, const KitViewState& state) const;
    void paintReference (juce::Graphics& g, juce::Rectangle<int> area, const KitViewState& state) const;
    void paintClassic (juce::Graphics& g, juce::Rectangle<int> area, const KitViewState& state) const;

    ReferenceKit referenceKit;
};
