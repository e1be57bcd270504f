/*
 * Keeps the kit's fixed data in arrays indexed by PieceId and derives piece kinds and the default
 * note map from it. Table rows and internal names must follow the order of the id constants, since
 * only their position ties them to a piece.
 */
#include "core/PieceModel.h"

const PieceInfo pieceTable[piece::count] = {
    { "Crash 1", 49, 0.18f, 0.17f, 0.14f, true },
    { "Crash 2", 57, 0.82f, 0.17f, 0.14f, true },
    { "Hi-hat", 42, 0.12f, 0.5f, 0.12f, true },
    { "Ride", 51, 0.88f, 0.5f, 0.13f, true },
    { "Tom 1", 48, 0.39f, 0.32f, 0.12f, false },
    { "Tom 2", 45, 0.61f, 0.32f, 0.12f, false },
    { "Tarola", 38, 0.32f, 0.65f, 0.145f, false },
    { "Tom 3", 43, 0.7f, 0.65f, 0.15f, false },
    { "Bombo", 36, 0.5f, 0.84f, 0.14f, false },
    { "Pedal HH", 44, 0.12f, 0.85f, 0.09f, false },
};

const char* pieceInternalName (PieceId id) noexcept
{
    static const char* const names[piece::count] = { "crash1", "crash2", "hihat", "ride", "tom1",
                                                     "tom2",   "snare",  "tom3",  "kick", "pedal" };
    return piece::isValid (id) ? names[id] : "";
}

// The validity test guards the table index; an id outside 0..9 ends up as Drum.
PieceKind pieceKind (PieceId id) noexcept
{
    if (piece::isValid (id) && pieceTable[id].cymbal)
        return PieceKind::Cymbal;
    if (id == piece::pedal)
        return PieceKind::HiHatPedal;
    if (id == piece::kick)
        return PieceKind::Kick;
    return PieceKind::Drum;
}

const char* pieceKindLabel (PieceKind kind) noexcept
{
    switch (kind)
    {
        case PieceKind::Cymbal: return "Platillo";
        case PieceKind::HiHatPedal: return "Pedal de hi-hat";
        case PieceKind::Kick: return "Bombo";
        case PieceKind::Drum: break;
    }
    return "Tambor";
}

std::map<int, PieceId> defaultMidiMap()
{
    std::map<int, PieceId> map;
    // Crash 1 gets (10 - 1) * 128 + 49 = 1201; if two pieces shared a default note, the later id
    // would win.
    for (PieceId id = 0; id < piece::count; ++id)
        map[mapKey (10, pieceTable[id].defaultNote)] = id;
    // Gives the hi-hat a second key, 1198, beside 1194 from its table note 42.
    map[mapKey (10, 46)] = piece::hihat; // open hi-hat note
    return map;
}
