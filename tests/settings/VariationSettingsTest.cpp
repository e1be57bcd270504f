#include "core/SettingsFile.h"
#include "core/SettingsWriter.h"
#include "settings/VariationSettings.h"
#include "tests/kits/KitFixtures.h"

#include <gtest/gtest.h>

using namespace kitfixtures;

TEST (VariationSettings, EachKitKeepsItsOwnSettingAndItsPiecesOwn)
{
    TempFolder t;
    const auto file = t / "variations-v1.xml";
    EXPECT_EQ (variationsettings::load (file, "/kits/A"), KitVariations {}); // no file: nothing set

    KitVariations a;
    a.kit = 1; // alternate
    a.pieces[6] = 2;
    KitVariations b;
    b.kit = 2;
    ASSERT_TRUE (variationsettings::save (file, "/kits/A", a));
    ASSERT_TRUE (variationsettings::save (file, "/kits/B", b));
    settingswriter::flush();
    EXPECT_EQ (variationsettings::load (file, "/kits/A"), a);
    EXPECT_EQ (variationsettings::load (file, "/kits/B"), b);

    // The piece's own mode first, then the kit's.
    EXPECT_EQ (a.forPiece (6), 2);
    EXPECT_EQ (a.forPiece (8), 1);
    EXPECT_EQ (KitVariations {}.forPiece (8), -1);

    // Saving a kit back to nothing set leaves its entry out and the other kit's alone.
    ASSERT_TRUE (variationsettings::save (file, "/kits/A", {}));
    settingswriter::flush();
    EXPECT_EQ (variationsettings::load (file, "/kits/A"), KitVariations {});
    EXPECT_EQ (variationsettings::load (file, "/kits/B"), b);
    EXPECT_FALSE (settings::loadText (file).contains ("/kits/A"));
}

TEST (VariationSettings, UnknownNamesAndBrokenFilesReadAsNotSet)
{
    TempFolder t;
    const auto file = t / "variations-v1.xml";
    ASSERT_TRUE (file.replaceWithText ("<Variations><Kit kit=\"K\" variations=\"shuffle\"><Piece id=\"6\" "
                                       "variations=\"first\"/><Piece id=\"99\" variations=\"first\"/>"
                                       "<Piece id=\"8\" variations=\"RANDOM\"/></Kit></Variations>"));
    const auto v = variationsettings::load (file, "K");
    EXPECT_EQ (v.kit, -1);
    EXPECT_EQ (v.pieces[6], 2);
    EXPECT_EQ (v.pieces[8], -1);

    ASSERT_TRUE (file.replaceWithText ("<Variations><Kit kit=\"K\" variations=\"first\">"));
    EXPECT_EQ (variationsettings::load (file, "K"), KitVariations {});
}
