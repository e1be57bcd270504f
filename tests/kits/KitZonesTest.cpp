#include "kits/KitFixtures.h"
#include "kits/KitLoader.h"
#include "kits/KitManifest.h"
#include "midi/Articulation.h"

#include <gtest/gtest.h>

using kitfixtures::TempFolder;

namespace
{
int samplesAt (const SampleBank& bank, int place)
{
    int n = 0;
    for (auto& l : bank.lists[(size_t) place])
        n += (int) l.size();
    for (auto& l : bank.ranged[(size_t) place])
        n += (int) l.variations.size();
    return n;
}
} // namespace

/** A piece folder's zone sub-folders ("snare/rim/hard"), and the manifest's pieces with a
    zone, load into the zones' places; a zone the piece lacks is left out, never played as
    its main sound. */
TEST (KitZones, ZoneSubFoldersAndManifestPiecesLoadIntoTheirZones)
{
    TempFolder temp;
    const auto kit = temp.get();
    for (const char* path : { "snare/medium/01.wav", "snare/rim/hard/01.wav", "snare/rim/soft/01.wav",
                              "snare/crossstick/medium/01.wav", "ride/medium/01.wav", "ride/bell/soft/01.wav",
                              "ride/edge/hard/01.wav", "crash1/edge/medium/01.wav", "tom1/rim/medium/01.wav",
                              "hihat_open/edge/medium/01.wav", "kick/rim/medium/01.wav", "kick/medium/01.wav",
                              "tom2/bell/medium/01.wav", "tom3/rim/a.wav" })
        ASSERT_TRUE (kitfixtures::writeHit (kit.getChildFile (path)));
    // tom3/rim/a.wav sits outside any layer folder: only the manifest names it.
    kit.getChildFile (kits::manifestFileName).replaceWithText (R"(<KitLayers version="1">
  <Piece slot="tom3" zone="rim"><Layer lovel="1" hivel="127"><Sample file="tom3/rim/a.wav"/></Layer></Piece>
  <Piece slot="kick" zone="bell"><Layer><Sample file="kick/medium/01.wav"/></Layer></Piece>
  <Piece slot="snare" zone="sideways"><Layer><Sample file="kick/medium/01.wav"/></Layer></Piece>
</KitLayers>)");

    const auto result = kits::readKitSamples (kit);
    ASSERT_TRUE (result.succeeded()) << result.message;
    const auto& bank = result.bank;
    struct Expect
    {
        int slot, zone, samples;
    };
    const Expect table[] = {
        { piece::snare, zone::main, 1 },       { piece::snare, zone::rim, 2 },    { piece::snare, zone::crossStick, 1 },
        { piece::ride, zone::main, 1 },        { piece::ride, zone::bell, 1 },    { piece::ride, zone::edge, 1 },
        { piece::crash1, zone::edge, 1 },      { piece::tom1, zone::rim, 1 },     { slot::openHiHat, zone::edge, 1 },
        { piece::hihat, zone::edge, 0 },       { piece::tom3, zone::rim, 1 },     { piece::kick, zone::main, 1 },
        { piece::crash2, zone::edge, 0 },
    };
    for (const auto& e : table)
        EXPECT_EQ (samplesAt (bank, slot::ofZone (e.slot, e.zone)), e.samples)
            << kits::slotFolderName (e.slot) << " " << zone::internalName (e.zone);
    // Zones the pieces lack: nothing loads there (kick rim and bell, tom2 bell).
    EXPECT_EQ (samplesAt (bank, slot::ofZone (piece::kick, zone::rim)), 0);
    EXPECT_EQ (samplesAt (bank, slot::ofZone (piece::kick, zone::bell)), 0);
    EXPECT_EQ (samplesAt (bank, slot::ofZone (piece::tom2, zone::bell)), 0);
    EXPECT_EQ (result.accepted, 12); // the fourteen files less the kick's rim and the tom's bell
    EXPECT_EQ (bank.soundsFor (piece::snare, zone::rim), slot::ofZone (piece::snare, zone::rim));
    EXPECT_EQ (bank.soundsFor (piece::hihat, zone::edge), (int) piece::hihat);
}

TEST (KitZones, ManifestKeepsZonesWhenWrittenAndRead)
{
    kits::KitManifest m;
    for (const auto& [s, z] : { std::pair { (int) piece::snare, zone::main }, { (int) piece::snare, zone::rim },
                                { (int) piece::ride, zone::bell }, { slot::openHiHat, zone::edge } })
    {
        kits::ManifestPiece p;
        p.slot = slot::ofZone (s, z);
        kits::ManifestLayer l;
        l.files.add (kits::soundFolderPath (p.slot) + "/medium/01.wav");
        p.layers.push_back (l);
        m.pieces.push_back (p);
    }
    const auto text = kits::manifestText (m);
    EXPECT_TRUE (text.contains ("slot=\"hihat_open\" zone=\"edge\"")) << text;
    const auto back = kits::parseManifest (text);
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->pieces.size(), m.pieces.size());
    for (size_t i = 0; i < m.pieces.size(); ++i)
    {
        EXPECT_EQ (back->pieces[i].slot, m.pieces[i].slot);
        EXPECT_EQ (back->pieces[i].layers[0].files, m.pieces[i].layers[0].files);
    }
    EXPECT_EQ (kits::soundFolderPath (slot::ofZone (piece::snare, zone::crossStick)), "snare/crossstick");
    EXPECT_EQ (kits::soundFolderPath (slot::ofZone (piece::kick, zone::rim)), "");
}
