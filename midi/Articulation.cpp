#include "midi/Articulation.h"

#include <cstring>

namespace zone
{
bool pieceHas (PieceId id, int z) noexcept
{
    if (! piece::isValid (id) || z < 0 || z >= count)
        return false;
    switch (z)
    {
    case main:
        return true;
    case rim:
        return id == piece::snare || id == piece::tom1 || id == piece::tom2 || id == piece::tom3;
    case crossStick:
        return id == piece::snare;
    case edge:
        return id == piece::hihat || id == piece::crash1 || id == piece::crash2 || id == piece::ride;
    case bell:
        return id == piece::ride;
    default:
        break;
    }
    return false;
}

const char* displayName (PieceId id, int z) noexcept
{
    if (! pieceHas (id, z))
        return "";
    switch (z)
    {
    case main:
        return pieceTable[id].cymbal ? "cuerpo" : "parche";
    case rim:
        return "aro";
    case crossStick:
        return "cross-stick";
    case edge:
        return "borde";
    case bell:
        return "campana";
    default:
        break;
    }
    return "";
}

const char* internalName (int z) noexcept
{
    static const char* const names[count] = { "main", "rim", "crossstick", "edge", "bell" };
    return z >= 0 && z < count ? names[z] : "";
}

int zoneFromName (const char* name) noexcept
{
    for (int z = 0; z < count; ++z)
        if (name != nullptr && std::strcmp (name, internalName (z)) == 0)
            return z;
    return -1;
}
} // namespace zone
