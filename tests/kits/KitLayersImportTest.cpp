#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "kits/KitImport.h"
#include "kits/KitLoader.h"
#include "kits/KitManifest.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"
#include "tests/kits/KitFixtures.h"

#include <gtest/gtest.h>

#include <set>

using namespace kitfixtures;

namespace
{
/** Each source file is told by its length: 2000 + 100 x its number frames. */
int lengthOf (int number)
{
    return 2000 + 100 * number;
}

void writeNumbered (const juce::File& file, int number)
{
    ASSERT_TRUE (writeWav (file, { hit (lengthOf (number), 0.3f + 0.005f * (float) number) }, 48000.0));
}

/** The engine with a kit read from a folder. */
struct Player
{
    AudioEngine engine;
    explicit Player (const juce::File& kit)
    {
        auto read = kits::readKitSamples (kit, 2, 48000.0);
        EXPECT_TRUE (read.succeeded()) << read.message;
        engine.swapSampleBank (read.bank);
        engine.prepareToRender (48000.0, 64);
    }

    /** The length of the sample a hit starts (the k-th hit of this player). */
    int play (int pieceId, int velocity)
    {
        EngineTestAccess (engine).hitQueue.push (enginetest::hit (pieceId, velocity));
        enginetest::render (engine, 64, 64);
        const auto* sample = engine.getVoice (hits++ % AudioEngine::numVoices).sample;
        return sample == nullptr ? -1 : sample->numFrames();
    }
    int hits = 0;
};

/** A Hydrogen kit: kick and snare with eight layers of 1/8 of the range each. */
juce::File writeEightLayerHydrogenKit (const juce::File& folder)
{
    juce::String instruments;
    int number = 0;
    for (const auto& [name, note] : { std::pair<const char*, int> { "Kick", 36 }, { "Snare", 38 } })
    {
        instruments << "<instrument><name>" << name << "</name><midiOutNote>" << note
                    << "</midiOutNote><instrumentComponent>";
        for (int k = 0; k < 8; ++k)
        {
            const auto file = juce::String (name) + "-" + juce::String (k + 1) + ".wav";
            writeNumbered (folder.getChildFile (file), ++number);
            instruments << "<layer><filename>" << file << "</filename><min>" << juce::String (k / 8.0) << "</min><max>"
                        << juce::String ((k + 1) / 8.0) << "</max><gain>1</gain></layer>";
        }
        instruments << "</instrumentComponent></instrument>";
    }
    // A hi-hat with two round robins on the whole range.
    writeNumbered (folder.getChildFile ("hh-a.wav"), 50);
    writeNumbered (folder.getChildFile ("hh-b.wav"), 51);
    instruments << "<instrument><name>Hihat</name><midiOutNote>42</midiOutNote>"
                   "<sampleSelectionAlgo>ROUND_ROBIN</sampleSelectionAlgo><instrumentComponent>"
                   "<layer><filename>hh-a.wav</filename><min>0</min><max>1</max></layer>"
                   "<layer><filename>hh-b.wav</filename><min>0</min><max>1</max></layer>"
                   "</instrumentComponent></instrument>";
    folder.getChildFile ("drumkit.xml")
        .replaceWithText ("<drumkit_info><name>Ocho capas</name><instrumentList>" + instruments
                          + "</instrumentList></drumkit_info>");
    return folder;
}
} // namespace

TEST (KitLayersImport, AHydrogenKitPlaysEachOfItsEightLayersInItsOwnRange)
{
    TempFolder t;
    const auto imported = kitimport::importKit (writeEightLayerHydrogenKit (t / "src"), t / "kits");
    ASSERT_TRUE (imported.succeeded()) << imported.report.joinIntoString ("\n");
    ASSERT_TRUE (imported.kitFolder.getChildFile (kits::manifestFileName).existsAsFile());

    Player player (imported.kitFolder);
    const auto& bank = player.engine.getSampleBank();
    int number = 0;
    for (const int pieceId : { (int) piece::kick, (int) piece::snare })
    {
        ASSERT_EQ (bank.ranged[(size_t) pieceId].size(), 8u);
        std::set<int> heard;
        for (int k = 0; k < 8; ++k)
        {
            // The middle of the layer's range as Hydrogen gives it: min <= v / 127 <= max.
            const int velocity = (int) std::lround ((k + 0.5) / 8.0 * 127.0);
            const int played = player.play (pieceId, velocity);
            EXPECT_EQ (played, lengthOf (++number)) << "piece " << pieceId << ", layer " << k + 1;
            heard.insert (played);
        }
        EXPECT_EQ (heard.size(), 8u);
    }
    // The boundaries as Hydrogen draws them: 16 / 127 is above 1/8, 15 / 127 below.
    EXPECT_EQ (player.play (piece::kick, 15), lengthOf (1));
    EXPECT_EQ (player.play (piece::kick, 16), lengthOf (2));
    EXPECT_EQ (player.play (piece::kick, 127), lengthOf (8));

    // The round robin takes turns, as the kit says.
    std::vector<int> hats;
    for (int k = 0; k < 4; ++k)
        hats.push_back (player.play (piece::hihat, 90));
    EXPECT_EQ (hats, (std::vector<int> { lengthOf (50), lengthOf (51), lengthOf (50), lengthOf (51) }));
}

TEST (KitLayersImport, AnSfzOfEightRangesAndTwoRoundRobinsPlaysEveryRegion)
{
    TempFolder t;
    const auto src = t / "sfz";
    juce::String text = "<group> key=38 seq_length=2\n";
    for (int k = 0; k < 8; ++k)
        for (int rr = 1; rr <= 2; ++rr)
        {
            const int number = 2 * k + rr;
            const auto file = "snare_v" + juce::String (k + 1) + "_rr" + juce::String (rr) + ".wav";
            writeNumbered (src.getChildFile (file), number);
            text << "<region> sample=" << file << " lovel=" << (1 + 16 * k) << " hivel=" << juce::jmin (127, 16 * (k + 1))
                 << " seq_position=" << rr << "\n";
        }
    ASSERT_TRUE (src.getChildFile ("kit.sfz").replaceWithText (text));

    const auto imported = kitimport::importKit (src, t / "kits");
    ASSERT_TRUE (imported.succeeded()) << imported.report.joinIntoString ("\n");
    Player player (imported.kitFolder);
    ASSERT_EQ (player.engine.getSampleBank().ranged[piece::snare].size(), 8u);

    std::set<int> heard;
    for (int k = 0; k < 8; ++k)
    {
        // Two hits in each range: its first round robin, then its second.
        const int velocity = 8 + 16 * k;
        const int a = player.play (piece::snare, velocity), b = player.play (piece::snare, velocity);
        EXPECT_EQ (a, lengthOf (2 * k + 1)) << "range " << k + 1;
        EXPECT_EQ (b, lengthOf (2 * k + 2)) << "range " << k + 1;
        heard.insert (a);
        heard.insert (b);
    }
    EXPECT_EQ (heard.size(), 16u);
}

TEST (KitLayersImport, AManifestReadsOnlyFilesInsideTheKitAndFallsBackToTheFolders)
{
    TempFolder t;
    const auto kit = t / "Kit";
    writeNumbered (kit.getChildFile ("snare/hard/01.wav"), 1);
    writeNumbered (kit.getChildFile ("kick/hard/01.wav"), 2);
    writeNumbered (kit.getChildFile ("kick/extra/a.wav"), 3);
    writeNumbered (t / "outside.wav", 4);
    kits::KitManifest manifest;
    manifest.pieces.push_back ({ piece::kick, -1, false,
                                 { { 1, 60, 0.0f, { "kick/extra/a.wav", "../outside.wav" } },
                                   { 61, 127, 0.0f, { "kick/hard/01.wav" } } },
                                 {} });
    manifest.pieces.push_back ({ piece::snare, -1, false, { { 1, 127, 0.0f, { "/etc/passwd", "../outside.wav" } } }, {} });
    ASSERT_TRUE (kit.getChildFile (kits::manifestFileName).replaceWithText (kits::manifestText (manifest)));

    const auto read = kits::readKitSamples (kit, 2);
    EXPECT_EQ (read.accepted, 3);
    const auto& kick = read.bank.ranged[piece::kick];
    ASSERT_EQ (kick.size(), 2u);
    ASSERT_EQ (kick[0].variations.size(), 1u); // the file outside the kit is not read
    EXPECT_EQ (kick[0].variations[0].numFrames(), lengthOf (3));
    EXPECT_TRUE (read.bank.lists[piece::kick][layer::hard].empty()); // the manifest's pieces play from it alone
    // No file of the snare's piece is usable: its layer folders play.
    EXPECT_TRUE (read.bank.ranged[piece::snare].empty());
    ASSERT_EQ (read.bank.lists[piece::snare][layer::hard].size(), 1u);
}

TEST (KitManifest, ReadsWhatItWritesAndKeepsToItsLimits)
{
    kits::KitManifest m;
    m.pieces.push_back (
        { piece::ride, (int) variation::Mode::alternate, false, { { 5, 70, 0.0f, { "ride/a.wav", "ride/b.wav" } } }, {} });
    m.pieces.push_back ({ piece::kick, -1, true, { { 1, 127, 0.25f, { "kick/1.wav" } }, { 1, 127, 0.75f, { "kick/2.wav" } } },
                          { piece::crash1, piece::ride } });
    const auto back = kits::parseManifest (kits::manifestText (m));
    ASSERT_TRUE (back);
    ASSERT_EQ (back->pieces.size(), 2u);
    EXPECT_TRUE (back->pieces[1].byLevel);
    EXPECT_FLOAT_EQ (back->pieces[1].layers[1].level, 0.75f);
    EXPECT_EQ (back->pieces[1].chokes, (std::vector<int> { piece::crash1, piece::ride }));
    EXPECT_EQ (back->pieces[0].slot, piece::ride);
    EXPECT_EQ (back->pieces[0].variationMode, (int) variation::Mode::alternate);
    EXPECT_EQ (back->pieces[0].layers[0].loVel, 5);
    EXPECT_EQ (back->pieces[0].layers[0].files, (juce::StringArray { "ride/a.wav", "ride/b.wav" }));

    // Unknown and repeated slots, empty layers, velocities out of range, too many layers.
    juce::String text = "<KitLayers><Piece slot='gong'><Layer><Sample file='a.wav'/></Layer></Piece>"
                        "<Piece slot='kick'><Layer lovel='-5' hivel='900'><Sample file='k.wav'/></Layer><Layer/></Piece>"
                        "<Piece slot='kick'><Layer><Sample file='again.wav'/></Layer></Piece><Piece slot='snare'>";
    for (int k = 0; k < kits::maxManifestLayers + 10; ++k)
        text << "<Layer><Sample file='s.wav'/></Layer>";
    text << "</Piece></KitLayers>";
    const auto parsed = kits::parseManifest (text);
    ASSERT_TRUE (parsed);
    ASSERT_EQ (parsed->pieces.size(), 2u);
    EXPECT_EQ (parsed->pieces[0].slot, piece::kick);
    ASSERT_EQ (parsed->pieces[0].layers.size(), 1u);
    EXPECT_EQ (parsed->pieces[0].layers[0].loVel, 1);
    EXPECT_EQ (parsed->pieces[0].layers[0].hiVel, 127);
    EXPECT_EQ ((int) parsed->pieces[1].layers.size(), kits::maxManifestLayers);

    EXPECT_FALSE (kits::parseManifest ("<Other/>"));
    EXPECT_FALSE (kits::parseManifest ("<KitLayers><Piece"));
}
