#pragma once

#include "core/PieceModel.h"

#include <map>

/** Where a pad is struck: the zones a drum module tells apart by note. Every piece has its
    main zone (a drum's head, a cymbal's bow); the others belong to some pieces only. Pure
    data; safe from any thread. */
namespace zone
{
inline constexpr int main = 0;       // a drum's head, a cymbal's bow
inline constexpr int rim = 1;        // a snare's rim shot, a tom's rim
inline constexpr int crossStick = 2; // the snare's cross-stick
inline constexpr int edge = 3;       // a cymbal's or the hi-hat's edge
inline constexpr int bell = 4;       // the ride's bell
inline constexpr int count = 5;

/** True when the piece has this zone: snare head / rim / cross-stick, toms head / rim, hi-hat
    and crashes bow / edge, ride bow / edge / bell; the kick and the pedal only their main. */
bool pieceHas (PieceId id, int zone) noexcept;

/** The zone as the interface names it for this piece ("parche" or "cuerpo" for the main
    zone, "aro", "cross-stick", "borde", "campana"); empty for a zone the piece lacks. */
const char* displayName (PieceId id, int zone) noexcept;

/** The zone's name in files and on the command line ("main", "rim", "crossstick", "edge",
    "bell"); -1 from zoneFromName for anything else. */
const char* internalName (int zone) noexcept;
int zoneFromName (const char* name) noexcept;
} // namespace zone

/** What a key plays besides its piece: a zone, and for the hi-hat whether the module sent it
    as an open note (it opens the hi-hat when no pedal position is known, as note 46 does). */
struct KeyArticulation
{
    int zone = zone::main;
    bool open = false;

    bool isPlain() const noexcept { return zone == zone::main && ! open; }
    bool operator== (const KeyArticulation& o) const noexcept { return zone == o.zone && open == o.open; }
    bool operator!= (const KeyArticulation& o) const noexcept { return ! (*this == o); }
};

/** Map key -> articulation, for the keys that play more than their piece's main zone. */
using KeyArticulations = std::map<int, KeyArticulation>;

/** One entry of the lock-free note table: the piece in the low byte, the zone and the open
    flag above it, so a reader gets all three with one atomic load. A plain piece packs to
    itself, and every negative value means unmapped. */
namespace noteentry
{
inline constexpr int pack (PieceId id, KeyArticulation a = {}) noexcept
{
    return id < 0 ? id : (id | (a.zone << 8) | (a.open ? 1 << 12 : 0));
}
inline constexpr PieceId piece (int entry) noexcept
{
    return entry < 0 ? entry : (entry & 0xff);
}
inline constexpr int zone (int entry) noexcept
{
    return entry < 0 ? zone::main : ((entry >> 8) & 0xf);
}
inline constexpr bool open (int entry) noexcept
{
    return entry >= 0 && ((entry >> 12) & 1) != 0;
}
} // namespace noteentry
