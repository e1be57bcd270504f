#pragma once

#include "core/PieceModel.h"

#include <juce_core/juce_core.h>

#include <array>

/** "variations-v1.xml": how each kit's variations take turns ("Variaciones"), one `Kit`
    entry per kit key under a `Variations` root, with the kit's setting and the pieces that
    have one of their own. Kept beside the mixer file rather than in it: a preset carries a
    mix, never this. Message thread only. */
struct KitVariations
{
    /** A variation::Mode, -1 when not set (the kit's files decide, else at random). */
    int kit = -1;
    /** Per piece, its own mode, -1 when it follows the kit's. */
    std::array<int, piece::count> pieces { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };

    /** What a piece plays with, as the engine takes it: its own mode, else the kit's, else -1. */
    int forPiece (int pieceId) const noexcept;

    bool operator== (const KitVariations& o) const noexcept { return kit == o.kit && pieces == o.pieces; }
};

namespace variationsettings
{
/** The file's name in the data folder. */
inline constexpr const char* fileName = "variations-v1.xml";

/** The entry of kitKey (the last one when several); unknown names read as not set. A
    missing or malformed file gives nothing set. */
KitVariations load (const juce::File& file, const juce::String& kitKey);

/** Replaces kitKey's entries by one for these values, keeping the other kits', and writes
    the whole file (an entry that sets nothing is left out). Returns whether it was written. */
bool save (const juce::File& file, const juce::String& kitKey, const KitVariations& values);
} // namespace variationsettings
