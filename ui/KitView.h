#pragma once

#include "midi/MidiMap.h"
#include "midi/PieceModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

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

/** The kit picture in the middle of the play page: the reference photo with its ten
    masks ("Kit 3D") or ten drawn circles ("Kit 2D"). A plain class: the page forwards
    its paint and mouse events to it with the layout's kitViewArea. Message thread. */
class KitView
{
public:
    /** Decodes the reference kit's images. */
    KitView();

    /** The photo and every mask decoded with the photo's proportions. */
    bool isReferenceKitAvailable() const noexcept { return referenceKitAvailable; }
    /** The photo's size, for the layout. */
    int getPhotoWidth() const noexcept { return photo.isValid() ? photo.getWidth() : 1344; }
    int getPhotoHeight() const noexcept { return photo.isValid() ? photo.getHeight() : 756; }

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
        return state.referenceView && referenceKitAvailable;
    }

    juce::Image photo;
    juce::Image scaledPhoto;
    bool referenceKitAvailable = false;
};
