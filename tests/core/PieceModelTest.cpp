#include "core/PieceModel.h"

#include <gtest/gtest.h>

TEST (PieceModel, FactoryMapKeysAndKinds)
{
    const auto map = defaultMidiMap();
    const std::map<int, PieceId> expected { { 1201, 0 }, { 1209, 1 }, { 1194, 2 }, { 1203, 3 },
                                            { 1200, 4 }, { 1197, 5 }, { 1190, 6 }, { 1195, 7 },
                                            { 1188, 8 }, { 1196, 9 }, { 1198, 2 } };
    EXPECT_EQ (map, expected);
    EXPECT_EQ (mapKey (10, 36), 1188);
    EXPECT_EQ (mapKey (1, 36), 36);
    EXPECT_EQ (map.count (36), 0u);
    EXPECT_EQ (mapKeyNote (1188), 36);
    EXPECT_EQ (mapKeyChannel (1188), 10);

    EXPECT_EQ (pieceKind (8), PieceKind::Kick);
    EXPECT_EQ (pieceKind (9), PieceKind::HiHatPedal);
    EXPECT_EQ (pieceKind (2), PieceKind::Cymbal);
    EXPECT_EQ (pieceKind (6), PieceKind::Drum);
    EXPECT_STREQ (pieceTable[8].displayName, "Bombo");
    EXPECT_STREQ (pieceTable[9].displayName, "Pedal HH");
    EXPECT_EQ (pieceFromSelectorId (0), 0); // empty selection reads as Crash 1
}
