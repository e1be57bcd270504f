#include "engine/AudioEngine.h"
#include "kits/DrumGizmoImport.h"
#include "kits/KitLoader.h"
#include "kits/KitManifest.h"
#include "kits/MicrophoneEditor.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"
#include "tests/kits/KitFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace kitfixtures;

namespace
{
const juce::StringArray dgChannels { "KDrum", "SnareTop", "Hihat", "OHL", "OHR", "AmbL", "AmbR" };

/** A DrumGizmo kit: kick, snare and hi-hat (in the hihat group), ten samples each, every
    sample one seven-channel file. In a sample of power p, the instrument's own microphone
    carries a hit of amplitude p / 20, the left overhead half of it, the others nothing;
    its length tells the sample (1000 + 10 x its number frames). */
struct Inst
{
    const char* name;
    int note, ownChannel;
};

const std::vector<Inst> dgDefaultInstruments { { "Kdrum", 36, 0 }, { "Snare", 38, 1 }, { "HihatClosed", 42, 2 } };

/** chokeTime: the "choketime" of the snare's choke of the hi-hat, none when empty. */
juce::File writeDrumGizmoKit (const juce::File& folder, std::vector<Inst> insts = dgDefaultInstruments,
                              const juce::String& chokeTime = {})
{
    juce::String instrumentsXml, midimap = "<midimap>";
    int number = 0;
    for (auto& inst : insts)
    {
        juce::String samples;
        for (int k = 0; k < 10; ++k)
        {
            const float power = 1.0f + (float) ((k * 7) % 10); // not in file order
            const int frames = 1000 + 10 * ++number;
            std::vector<std::vector<float>> channels ((size_t) dgChannels.size(), std::vector<float> ((size_t) frames));
            channels[(size_t) inst.ownChannel] = hit (frames, power / 20.0f);
            channels[3] = hit (frames, power / 40.0f);
            const auto file = juce::String ("samples/") + inst.name + "-" + juce::String (k + 1) + ".wav";
            EXPECT_TRUE (writeWav (folder.getChildFile (file), channels, 48000.0, 32));
            samples << "<sample name=\"" << inst.name << k << "\" power=\"" << power << "\">";
            for (int c = 0; c < dgChannels.size(); ++c)
                samples << "<audiofile channel=\"" << dgChannels[c] << "\" file=\"../" << file << "\" filechannel=\""
                        << (c + 1) << "\"/>";
            samples << "</sample>";
        }
        folder.getChildFile ("instruments").createDirectory();
        folder.getChildFile (juce::String ("instruments/") + inst.name + ".xml")
            .replaceWithText ("<instrument version=\"2.0\" name=\"" + juce::String (inst.name) + "\"><samples>" + samples
                              + "</samples></instrument>");
        instrumentsXml << "<instrument name=\"" << inst.name << "\" file=\"instruments/" << inst.name << ".xml\""
                       << (inst.ownChannel == 2 ? " group=\"hihat\"" : "") << ">";
        if (inst.ownChannel == 1) // a hit of the snare chokes the ringing hi-hat (a test of the group only)
            instrumentsXml << "<chokes><choke instrument=\"HihatClosed\""
                           << (chokeTime.isNotEmpty() ? " choketime=\"" + chokeTime + "\"" : juce::String()) << "/></chokes>";
        for (auto& c : dgChannels)
            instrumentsXml << "<channelmap in=\"" << c << "\" out=\"" << c << "\"/>";
        instrumentsXml << "</instrument>";
        midimap << "<map note=\"" << inst.note << "\" instr=\"" << inst.name << "\"/>";
    }
    // One instrument whose file lies outside the kit: refused.
    instrumentsXml << "<instrument name=\"Fuera\" file=\"../fuera.xml\"/>";
    juce::String channelsXml;
    for (auto& c : dgChannels)
        channelsXml << "<channel name=\"" << c << "\"/>";
    folder.getChildFile ("drumkit.xml")
        .replaceWithText ("<?xml version='1.0' encoding='UTF-8'?><drumkit version=\"2.0\" name=\"Multimicro\"><channels>"
                          + channelsXml + "</channels><instruments>" + instrumentsXml + "</instruments></drumkit>");
    folder.getChildFile ("midimap.xml").replaceWithText (midimap + "</midimap>");
    return folder;
}
} // namespace

TEST (DrumGizmoImport, MicrophonesGetTheirPlacesFromTheirNames)
{
    const auto table = drumgizmo::defaultMicrophones ({ "KDrum", "Snare top", "OH L", "Overhead Right", "AmbL", "Room R",
                                                        "Tom2", "Misc" });
    ASSERT_EQ (table.size(), 8u);
    EXPECT_FLOAT_EQ (table[0].pan, drumgizmo::pieceTablePan (piece::kick));
    EXPECT_FLOAT_EQ (table[1].pan, drumgizmo::pieceTablePan (piece::snare));
    EXPECT_LT (table[2].pan, -0.5f);
    EXPECT_GT (table[3].pan, 0.5f);
    EXPECT_LT (table[4].pan, -0.5f);
    EXPECT_LT (table[4].gain, 1.0f); // rooms lower than the close microphones
    EXPECT_GT (table[5].pan, 0.5f);
    EXPECT_FLOAT_EQ (table[6].pan, drumgizmo::pieceTablePan (piece::tom2));
    EXPECT_FLOAT_EQ (table[7].pan, 0.0f);
}

/** An instrument named for a zone of a piece imports as that zone's own sounds. */
TEST (DrumGizmoImport, ZoneInstrumentsImportAsTheirZones)
{
    TempFolder t;
    const auto source = writeDrumGizmoKit (t / "dg", { { "Snare", 38, 1 }, { "SnareRimshot", 40, 1 }, { "Ride", 51, 3 },
                                                      { "RideBell", 53, 3 } });
    const auto imported = kitimport::importKit (source, t / "kits");
    ASSERT_TRUE (imported.succeeded()) << imported.report.joinIntoString ("\n");
    for (const char* name : { "Snare", "SnareRimshot", "Ride", "RideBell" }) // only "Fuera", with no samples, has none
        EXPECT_FALSE (imported.report.joinIntoString ("\n").contains (juce::String ("Sin ranura: \"") + name + "\"")) << imported.report.joinIntoString ("\n");
    const auto read = kits::readKitSamples (imported.kitFolder);
    for (const int place : { (int) piece::snare, slot::ofZone (piece::snare, 1), (int) piece::ride, slot::ofZone (piece::ride, 4) })
        EXPECT_EQ (read.bank.ranged[(size_t) place].size(), 10u) << kits::soundFolderPath (place);
}

TEST (DrumGizmoImport, AMultiMicrophoneKitImportsMixedToStereoAndPlaysByPower)
{
    TempFolder t;
    const auto source = writeDrumGizmoKit (t / "dg");
    const auto kit = drumgizmo::readKit (source.getChildFile ("drumkit.xml"));
    EXPECT_EQ (kit.channels, dgChannels);
    ASSERT_EQ (kit.instruments.size(), 4u);
    EXPECT_EQ (kit.instruments[0].samples.size(), 10u);
    EXPECT_EQ (kit.instruments[0].note, 36);
    EXPECT_EQ (kit.instruments[2].group, "hihat");
    EXPECT_TRUE (kit.instruments[3].samples.empty());
    EXPECT_TRUE (kit.problems.joinIntoString ("\n").contains ("../fuera.xml")) << kit.problems.joinIntoString ("\n");

    // Through the importer's entry, as the kit selector and tiskalon-kit-import use it.
    const auto imported = kitimport::importKit (source, t / "kits");
    ASSERT_TRUE (imported.succeeded()) << imported.report.joinIntoString ("\n");
    EXPECT_EQ (imported.samplesWritten, 30);
    ASSERT_TRUE (imported.kitFolder.getChildFile ("microfonos-v1.xml").existsAsFile());
    ASSERT_TRUE (kits::isKitFolder (imported.kitFolder)); // its layer folders play anywhere

    auto read = kits::readKitSamples (imported.kitFolder, 2, 48000.0);
    ASSERT_EQ (read.accepted, 30) << read.message;
    for (const int p : { (int) piece::kick, (int) piece::snare, (int) piece::hihat })
    {
        const auto& layers = read.bank.ranged[(size_t) p];
        ASSERT_EQ (layers.size(), 10u) << p;
        EXPECT_TRUE (read.bank.chosenByLevel[(size_t) p]);
        for (size_t k = 1; k < layers.size(); ++k)
            EXPECT_LT (layers[k - 1].level, layers[k].level);
    }

    // The kick's first frame: its close microphone centred (-3 dB each side), the left
    // overhead at -0.8, the other microphones silent. Stereo: the memory of a stereo kit.
    const auto& loudest = read.bank.ranged[piece::kick].back().variations.front();
    ASSERT_FALSE (loudest.mono);
    const float own = 10.0f / 20.0f, overhead = 10.0f / 40.0f;
    const float angle = (-0.8f + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    EXPECT_NEAR (loudest.left[0], own * std::cos (juce::MathConstants<float>::pi / 4.0f) + overhead * std::cos (angle), 1e-5);
    EXPECT_NEAR (loudest.right[0], own * std::sin (juce::MathConstants<float>::pi / 4.0f) + overhead * std::sin (angle), 1e-5);

    // By velocity to a level over the span; the same velocity never plays one sample twice in a row.
    AudioEngine engine;
    engine.swapSampleBank (read.bank);
    engine.prepareToRender (48000.0, 64);
    const auto& kicks = engine.getSampleBank().ranged[piece::kick];
    const auto levelOf = [&kicks] (const SampleEntry* e)
    {
        for (auto& l : kicks)
            if (&l.variations.front() == e)
                return l.level;
        return -1.0f;
    };
    std::vector<float> played;
    for (int k = 0; k < 12; ++k)
    {
        const int velocity = k < 6 ? 127 : 1;
        EngineTestAccess (engine).hitQueue.push (enginetest::hit (piece::kick, velocity));
        enginetest::render (engine, 64, 64);
        played.push_back (levelOf (engine.getVoice (k).sample));
    }
    for (size_t k = 1; k < played.size(); ++k)
        EXPECT_NE (played[k], played[k - 1]) << k;
    for (size_t k = 0; k < 6; ++k)
        EXPECT_GE (played[k], 9.0f) << k; // the loudest, or its neighbour when it just played
    for (size_t k = 6; k < 12; ++k)
        EXPECT_LE (played[k], 2.0f) << k;

    // The choke group: a snare hit fades the ringing hi-hat, a kick hit does not.
    EXPECT_EQ (engine.getSampleBank().chokes[piece::snare], 1u << piece::hihat);
    engine.prepareToRender (48000.0, 64);
    EngineTestAccess (engine).hitQueue.push (enginetest::hit (piece::hihat, 100));
    EngineTestAccess (engine).hitQueue.push (enginetest::hit (piece::kick, 100));
    enginetest::render (engine, 64, 64);
    EXPECT_EQ (engine.getVoice (0).fadeFactor, 1.0f);
    EngineTestAccess (engine).hitQueue.push (enginetest::hit (piece::snare, 100));
    enginetest::render (engine, 64, 64);
    EXPECT_LT (engine.getVoice (0).fadeFactor, 1.0f);
    EXPECT_EQ (engine.getVoice (0).slot, piece::hihat);
}

/** A choke's fade: the kit's "choketime" when it gives one, else the engine's own cymbal
    choke time, as before the kit could say. */
TEST (DrumGizmoImport, AChokeFadesInTheKitsChokeTime)
{
    const struct
    {
        const char* chokeTime;
        double seconds;
    } cases[] = { { "", AudioEngine::cymbalChokeSeconds }, { "200", 0.2 }, { "nan", AudioEngine::cymbalChokeSeconds },
                  { "-5", AudioEngine::cymbalChokeSeconds }, { "1e9", 2.0 } };
    for (auto& c : cases)
    {
        TempFolder t;
        const auto imported = kitimport::importKit (writeDrumGizmoKit (t / "dg", dgDefaultInstruments, c.chokeTime), t / "kits");
        ASSERT_TRUE (imported.succeeded()) << imported.report.joinIntoString ("\n");
        AudioEngine engine;
        auto read = kits::readKitSamples (imported.kitFolder, 1, 48000.0);
        engine.swapSampleBank (read.bank);
        engine.prepareToRender (48000.0, 64);
        EngineTestAccess (engine).hitQueue.push (enginetest::hit (piece::hihat, 100));
        enginetest::render (engine, 64, 64);
        EngineTestAccess (engine).hitQueue.push (enginetest::hit (piece::snare, 100));
        enginetest::render (engine, 64, 64);
        ASSERT_EQ (engine.getVoice (0).slot, piece::hihat) << c.chokeTime;
        const auto expected = (float) std::exp (std::log (0.001) / (c.seconds * 48000.0));
        EXPECT_NEAR (engine.getVoice (0).fadeFactor, expected, 1e-7) << c.chokeTime;
    }
}

TEST (DrumGizmoImport, TheMicrophoneTableReadsWithinItsLimits)
{
    // An absolute path on this platform ("/kits/..." is none on Windows).
    const auto kitFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dg/drumkit.xml");
    const auto parse = [&kitFile] (const juce::String& body, const juce::String& source = {})
    {
        return drumgizmo::parseMicrophoneTable ("<Microphones source=\""
                                                + (source.isEmpty() ? kitFile.getFullPathName() : source) + "\">" + body
                                                + "</Microphones>");
    };

    const auto table = parse ("<Microphone channel=\"OHL\" gain=\"0.5\" pan=\"-0.8\"/>"
                              "<Microphone channel=\"OHL\" gain=\"2\"/>"               // named twice: the first kept
                              "<Microphone channel=\"K\" gain=\"1e30\" pan=\"-7\"/>"   // clamped
                              "<Microphone channel=\"S\" gain=\"nan\" pan=\"inf\"/>"   // not numbers
                              "<Microphone gain=\"1\"/>");                               // no channel
    ASSERT_TRUE (table);
    EXPECT_EQ (table->source, kitFile);
    ASSERT_EQ (table->microphones.size(), 3u);
    EXPECT_FLOAT_EQ (table->microphones[0].gain, 0.5f);
    EXPECT_FLOAT_EQ (table->microphones[0].pan, -0.8f);
    EXPECT_FLOAT_EQ (table->microphones[1].gain, drumgizmo::maxMicrophoneGain);
    EXPECT_FLOAT_EQ (table->microphones[1].pan, -1.0f);
    EXPECT_FLOAT_EQ (table->microphones[2].gain, 1.0f);
    EXPECT_FLOAT_EQ (table->microphones[2].pan, 0.0f);

    // Written and read back the same; a relative source is no source.
    const auto back = drumgizmo::parseMicrophoneTable (drumgizmo::microphoneTableText (*table));
    ASSERT_TRUE (back);
    EXPECT_EQ (back->source, table->source);
    ASSERT_EQ (back->microphones.size(), 3u);
    EXPECT_EQ (back->microphones[2].channel, "S");
    for (const char* source : { "../dg/drumkit.xml", "~/dg.xml" })
        EXPECT_EQ (parse ({}, source)->source, juce::File()) << source;
    EXPECT_EQ (drumgizmo::parseMicrophoneTable ("<Microphones source=\"\"/>")->source, juce::File());
    EXPECT_FALSE (drumgizmo::parseMicrophoneTable ("<KitLayers/>"));
    EXPECT_FALSE (drumgizmo::parseMicrophoneTable ("no xml"));
    juce::String many;
    for (int i = 0; i < 100; ++i)
        many << "<Microphone channel=\"m" << i << "\"/>";
    EXPECT_EQ ((int) parse (many)->microphones.size(), drumgizmo::maxChannels);
}

namespace
{
std::optional<kitimport::ImportResult> dgWaitForMix (drumgizmo::MicrophoneEditor& editor)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (auto result = editor.takeApplyResult())
            return result;
        juce::Thread::sleep (5);
    }
    return std::nullopt;
}
} // namespace

/** The table edited and applied: the samples are mixed again from the source on a worker,
    in the same folder, and the new table stored; cancelled, the kit stays as it was. */
TEST (DrumGizmoImport, TheMicrophoneTableIsEditedAndTheKitMixedAgain)
{
    TempFolder t;
    const auto imported = kitimport::importKit (writeDrumGizmoKit (t / "dg"), t / "kits");
    ASSERT_TRUE (imported.succeeded()) << imported.report.joinIntoString ("\n");
    const auto folder = imported.kitFolder;
    ASSERT_TRUE (folder.getChildFile ("notas.txt").replaceWithText ("mi kit"));

    drumgizmo::MicrophoneEditor editor (folder);
    ASSERT_TRUE (editor.hasTable());
    EXPECT_EQ (editor.getSource(), (t / "dg").getChildFile ("drumkit.xml"));
    ASSERT_TRUE (editor.canApply());
    ASSERT_EQ (editor.size(), dgChannels.size());
    EXPECT_FALSE (editor.isChanged());
    EXPECT_FLOAT_EQ (editor.getGainDb (5), -6.0206f); // a room at -6 dB
    editor.setGainDb (3, -80.0f); // the left overhead left out
    EXPECT_FLOAT_EQ (editor.getGainDb (3), drumgizmo::MicrophoneEditor::minGainDb);
    editor.setPan (0, 1.0f);      // the kick's microphone hard right
    EXPECT_TRUE (editor.isChanged());

    // Cancelled at once: nothing changes, nothing is left beside the kit.
    const auto loudestFile = folder.getChildFile ("kick/hard/010.wav");
    juce::MemoryBlock before;
    ASSERT_TRUE (loudestFile.loadFileAsData (before));
    ASSERT_TRUE (editor.apply());
    EXPECT_FALSE (editor.apply()); // one mix at a time
    editor.cancelApply();
    auto cancelled = dgWaitForMix (editor);
    ASSERT_TRUE (cancelled);
    if (cancelled->cancelled) // a fast machine may have finished first
    {
        juce::MemoryBlock after;
        ASSERT_TRUE (loudestFile.loadFileAsData (after));
        EXPECT_EQ (before, after);
        EXPECT_TRUE (editor.isChanged());
    }
    EXPECT_EQ ((t / "kits").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ ((t / "kits").getNumberOfChildFiles (juce::File::findDirectories, ".importando-*"), 0);

    ASSERT_TRUE (editor.apply());
    const auto done = dgWaitForMix (editor);
    ASSERT_TRUE (done);
    ASSERT_TRUE (done->succeeded()) << done->report.joinIntoString ("\n");
    EXPECT_EQ (done->kitFolder, folder);
    EXPECT_EQ (done->samplesWritten, 30);
    EXPECT_FALSE (editor.isChanged());
    EXPECT_EQ (folder.getChildFile ("notas.txt").loadFileAsString(), "mi kit");
    EXPECT_EQ ((t / "kits").getNumberOfChildFiles (juce::File::findDirectories, ".importando-*"), 0);

    // The loudest kick: its own microphone all right, the overhead gone.
    const auto read = kits::readKitSamples (folder, 1, 48000.0);
    ASSERT_EQ (read.accepted, 30) << read.message;
    const auto& loudest = read.bank.ranged[piece::kick].back().variations.front();
    EXPECT_NEAR (loudest.left[0], 0.0f, 1e-6);
    EXPECT_NEAR (loudest.right[0], 10.0f / 20.0f, 1e-5);
    EXPECT_EQ (read.bank.chokes[piece::snare], 1u << piece::hihat); // the manifest written again

    // The table stored with the kit.
    drumgizmo::MicrophoneEditor again (folder);
    EXPECT_EQ (again[3].gain, 0.0f);
    EXPECT_FLOAT_EQ (again[0].pan, 1.0f);
    again.resetToDefaults();
    EXPECT_FLOAT_EQ (again[0].pan, drumgizmo::pieceTablePan (piece::kick));
    EXPECT_TRUE (again.isChanged());

    // The source gone: nothing to mix from, and the kit stays.
    (t / "dg").deleteRecursively();
    drumgizmo::MicrophoneEditor orphan (folder);
    EXPECT_TRUE (orphan.hasTable());
    EXPECT_FALSE (orphan.canApply());
    EXPECT_FALSE (orphan.apply());
    const auto refused = drumgizmo::remixKit (folder, orphan.size() > 0 ? std::vector<drumgizmo::Microphone> { orphan[0] } : std::vector<drumgizmo::Microphone> {});
    EXPECT_FALSE (refused.succeeded());
    EXPECT_TRUE (folder.getChildFile ("kick/hard/010.wav").existsAsFile());
}

/** An import cancelled through its progress writes nothing, whatever the format. */
TEST (DrumGizmoImport, ACancelledImportLeavesNothing)
{
    TempFolder t;
    writeDrumGizmoKit (t / "dg");
    ASSERT_TRUE (writeWav ((t / "h2").getChildFile ("kick.wav"), { hit (2400, 0.6f) }, 48000.0));
    ASSERT_TRUE ((t / "h2").getChildFile ("drumkit.xml")
                     .replaceWithText ("<drumkit_info><name>H</name><instrumentList><instrument><id>0</id><name>Kick</name>"
                                       "<layer><filename>kick.wav</filename></layer></instrument></instrumentList></drumkit_info>"));
    for (const char* source : { "dg", "h2" })
    {
        kitimport::ImportProgress progress;
        progress.cancel();
        const auto result = kitimport::importKit (t / source, t / "kits", &progress);
        EXPECT_TRUE (result.cancelled) << source;
        EXPECT_FALSE (result.succeeded()) << source;
        EXPECT_EQ (result.report[result.report.size() - 1], kitimport::cancelledText());
        EXPECT_EQ ((t / "kits").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << source;

        kitimport::ImportProgress running;
        EXPECT_TRUE (kitimport::importKit (t / source, t / "kits", &running).succeeded()) << source;
        EXPECT_DOUBLE_EQ (running.getDone(), 1.0) << source;
        (t / "kits").deleteRecursively();
    }
}

/** The worker of an import: started once at a time, watched, its result taken once. */
TEST (DrumGizmoImport, ABackgroundImportRunsOnItsOwnThread)
{
    kitimport::BackgroundImport job;
    std::atomic<bool> release { false };
    ASSERT_TRUE (job.start ([&release] (kitimport::ImportProgress& progress)
    {
        progress.setDone (0.5);
        while (! release.load() && ! progress.isCancelled())
            juce::Thread::sleep (1);
        kitimport::ImportResult r;
        r.cancelled = progress.isCancelled();
        return r;
    }));
    EXPECT_TRUE (job.isBusy());
    EXPECT_FALSE (job.start ([] (kitimport::ImportProgress&) { return kitimport::ImportResult {}; }));
    EXPECT_FALSE (job.takeResult()); // still running: the caller is never held up
    job.cancel();
    std::optional<kitimport::ImportResult> result;
    for (int i = 0; i < 2000 && ! result; ++i, juce::Thread::sleep (2))
        result = job.takeResult();
    ASSERT_TRUE (result);
    EXPECT_TRUE (result->cancelled);
    EXPECT_FALSE (job.isBusy());
    EXPECT_FALSE (job.takeResult());
    EXPECT_TRUE (job.start ([] (kitimport::ImportProgress&) { return kitimport::ImportResult {}; })); // and again
}
