#include "kits/KitDiscovery.h"
#include "kits/KitFixtures.h"
#include "kits/KitImport.h"
#include "kits/KitLoader.h"
#include "kits/KitManifest.h"

#include <gtest/gtest.h>

#include <filesystem>

using kitfixtures::TempFolder;

namespace
{
bool writeFlac (const juce::File& file, const std::vector<float>& mono, double rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> w (flac.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    if (w == nullptr)
        return false;
    stream.release();
    const float* ch[] = { mono.data() };
    return w->writeFromFloatArrays (ch, 1, (int) mono.size());
}

bool writeAiff (const juce::File& file, const std::vector<float>& mono, double rate)
{
    file.getParentDirectory().createDirectory();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::AudioFormatWriter> w (aiff.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    if (w == nullptr)
        return false;
    stream.release();
    const float* ch[] = { mono.data() };
    return w->writeFromFloatArrays (ch, 1, (int) mono.size());
}

struct Decoded
{
    int channels = 0;
    double rate = 0;
    juce::int64 frames = 0;
    float peak = 0;
};

Decoded decode (const juce::File& wav)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> r (format.createReaderFor (new juce::FileInputStream (wav), true));
    Decoded d;
    if (r == nullptr)
        return d;
    d.channels = (int) r->numChannels;
    d.rate = r->sampleRate;
    d.frames = r->lengthInSamples;
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    for (int c = 0; c < b.getNumChannels(); ++c)
        d.peak = juce::jmax (d.peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return d;
}

/** The slot/layer/file paths of a written kit, sorted. */
juce::StringArray filesOf (const juce::File& kit)
{
    juce::StringArray out;
    for (auto& f : kit.findChildFiles (juce::File::findFiles, true, "*"))
        if (f.getFileName() != kits::manifestFileName) // the velocity ranges: tests of their own
            out.add (f.getRelativePathFrom (kit).replaceCharacter ('\\', '/')); // as written on Windows too
    out.sort (false);
    return out;
}

juce::String report (const kitimport::ImportResult& r)
{
    return r.report.joinIntoString ("\n");
}

/** A Hydrogen kit: a component-style instrument list with an older-style instrument,
    a FLAC layer, a round robin, gains and an instrument that fits no slot. */
void writeHydrogenKit (const juce::File& folder)
{
    using kitfixtures::hit;
    kitfixtures::writeWav (folder.getChildFile ("kick-soft.wav"), { hit (2400, 0.2f) }, 48000.0);
    writeFlac (folder.getChildFile ("kick-med.flac"), hit (2400, 0.4f), 48000.0);
    kitfixtures::writeWav (folder.getChildFile ("kick-hard-a.wav"), { hit (2400, 0.8f) }, 48000.0);
    kitfixtures::writeWav (folder.getChildFile ("kick-hard-b.wav"), { hit (2400, 0.7f) }, 48000.0);
    kitfixtures::writeWav (folder.getChildFile ("snare.wav"), { hit (3000, 0.5f, 44100.0), hit (3000, 0.25f, 44100.0) },
                           44100.0, 24);
    writeAiff (folder.getChildFile ("hh/closed.aiff"), hit (1200, 0.6f), 48000.0);
    kitfixtures::writeWav (folder.getChildFile ("cowbell.wav"), { hit (1200, 0.6f) }, 48000.0);

    folder.getChildFile ("drumkit.xml").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<drumkit_info xmlns="http://www.hydrogen-music.org/drumkit">
 <name>Mi Kit</name>
 <instrumentList>
  <instrument><id>0</id><name>Bombo</name><gain>1</gain><midiOutNote>60</midiOutNote>
   <instrumentComponent><component_id>0</component_id><gain>1</gain>
    <layer><filename>kick-soft.wav</filename><min>0</min><max>0.3</max><gain>1</gain></layer>
    <layer><filename>kick-med.flac</filename><min>0.3</min><max>0.66</max><gain>1</gain></layer>
    <layer><filename>kick-hard-a.wav</filename><min>0.7</min><max>1</max><gain>1</gain></layer>
    <layer><filename>kick-hard-b.wav</filename><min>0.7</min><max>1</max><gain>1</gain></layer>
   </instrumentComponent>
  </instrument>
  <instrument><id>1</id><name>Snare</name><gain>0.5</gain><midiOutNote>61</midiOutNote>
   <instrumentComponent><component_id>0</component_id><gain>0.8</gain>
    <layer><filename>snare.wav</filename><min>0.5</min><max>1</max><gain>0.5</gain></layer>
   </instrumentComponent>
  </instrument>
  <instrument><id>2</id><name>Inst</name><midiOutNote>42</midiOutNote>
   <layer><filename>hh/closed.aiff</filename><min>0</min><max>1</max><gain>1</gain></layer>
  </instrument>
  <instrument><id>3</id><name>Cowbell</name><midiOutNote>56</midiOutNote>
   <layer><filename>cowbell.wav</filename><min>0</min><max>1</max></layer>
  </instrument>
 </instrumentList>
</drumkit_info>)");
}
} // namespace

TEST (KitImport, HydrogenKitBecomesAKitFolderThatLoads)
{
    TempFolder temp;
    const auto source = temp / "src";
    writeHydrogenKit (source);
    const auto dest = temp / "kits";

    const auto result = kitimport::importKit (source, dest);
    ASSERT_TRUE (result.succeeded()) << report (result);
    EXPECT_EQ (result.kitFolder, dest.getChildFile ("Mi Kit"));
    EXPECT_EQ (result.samplesWritten, 6);

    const juce::StringArray expected { "hihat/medium/01.wav", "kick/hard/01.wav", "kick/hard/02.wav",
                                       "kick/medium/01.wav",  "kick/soft/01.wav", "snare/hard/01.wav" };
    EXPECT_EQ (filesOf (result.kitFolder), expected);
    EXPECT_EQ (dest.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*").size(),
               dest.findChildFiles (juce::File::findDirectories, false, "*").size())
        << "the folder the kit was written in is left behind";

    // Same rate and channels; the instrument's, component's and layer's gains applied.
    const auto snare = decode (result.kitFolder.getChildFile ("snare/hard/01.wav"));
    EXPECT_EQ (snare.channels, 2);
    EXPECT_EQ (snare.rate, 44100.0);
    EXPECT_NEAR (snare.peak, 0.5f * 0.5f * 0.8f * 0.5f, 1e-3);
    const auto flacKick = decode (result.kitFolder.getChildFile ("kick/medium/01.wav"));
    EXPECT_EQ (flacKick.channels, 1);
    EXPECT_NEAR (flacKick.peak, 0.4f, 1e-3);
    // Round robins in the kit's order.
    EXPECT_NEAR (decode (result.kitFolder.getChildFile ("kick/hard/01.wav")).peak, 0.8f, 1e-3);
    EXPECT_NEAR (decode (result.kitFolder.getChildFile ("kick/hard/02.wav")).peak, 0.7f, 1e-3);

    EXPECT_TRUE (report (result).contains ("Sin ranura: \"Cowbell\"")) << report (result);
    EXPECT_TRUE (report (result).contains ("hihat <- \"Inst\" (nota GM)")) << report (result);

    const auto loaded = kits::readKitSamples (result.kitFolder);
    EXPECT_EQ (loaded.accepted, 6) << loaded.message;

    // A second import never overwrites the first.
    const auto again = kitimport::importKit (source.getChildFile ("drumkit.xml"), dest);
    EXPECT_EQ (again.kitFolder, dest.getChildFile ("Mi Kit (2)"));
    EXPECT_EQ (filesOf (result.kitFolder), expected);
}

TEST (KitImport, SfzKitWithIncludesGroupsAndRoundRobins)
{
    TempFolder temp;
    const auto src = temp / "sfz";
    using kitfixtures::hit;
    for (auto* name : { "k1.wav", "k2.wav", "k3.wav" })
        kitfixtures::writeWav (src.getChildFile ("samples").getChildFile (name), { hit (2000, 0.5f) }, 48000.0);
    writeFlac (src.getChildFile ("samples/sn.flac"), hit (2000, 0.5f, 96000.0), 96000.0);
    kitfixtures::writeWav (src.getChildFile ("samples/shaker.wav"), { hit (2000, 0.5f) }, 48000.0);
    kitfixtures::writeWav (src.getChildFile ("samples/tom a.wav"), { hit (2000, 0.5f) }, 48000.0);

    src.getChildFile ("drums.sfz").replaceWithText (R"(// kick on 36: a soft layer, two round robins played 2 then 1
<group> key=36 seq_length=2
<region> sample=k3.wav lovel=1 hivel=40
<region> sample=k2.wav lovel=90 hivel=127 seq_position=2
<region> sample=k1.wav lovel=90 hivel=127 seq_position=1
)");
    src.getChildFile ("kit.sfz").replaceWithText (R"(<control> default_path=samples/
#define $SNARE 38
/* the kick
   comes from another file */
#include "drums.sfz"
<group> volume=-6 unknown_opcode=3
<region> key=$SNARE sample=sn.flac
<region> key=c5 sample=shaker.wav
<region> lokey=47 hikey=47 sample=tom a.wav lovel=43 hivel=85
)");

    const auto result = kitimport::importKit (src, temp / "kits");
    ASSERT_TRUE (result.succeeded()) << report (result);
    EXPECT_EQ (result.kitFolder.getFileName(), "kit");
    const juce::StringArray expected { "kick/hard/01.wav", "kick/hard/02.wav", "kick/soft/01.wav",
                                       "snare/medium/01.wav", "tom2/medium/01.wav" };
    EXPECT_EQ (filesOf (result.kitFolder), expected) << report (result);

    const auto snare = decode (result.kitFolder.getChildFile ("snare/medium/01.wav"));
    EXPECT_EQ (snare.rate, 96000.0);
    EXPECT_NEAR (snare.peak, 0.5f * std::pow (10.0f, -6.0f / 20.0f), 1e-3);
    EXPECT_TRUE (report (result).contains ("Sin ranura: \"shaker\"")) << report (result);

    EXPECT_EQ (kits::readKitSamples (result.kitFolder).accepted, 5);
}

TEST (KitImport, SfzRoundRobinOrderFollowsSeqPosition)
{
    TempFolder temp;
    using kitfixtures::hit;
    kitfixtures::writeWav (temp / "a.wav", { hit (1000, 0.3f) }, 48000.0);
    kitfixtures::writeWav (temp / "b.wav", { hit (1000, 0.6f) }, 48000.0);
    (temp / "k.sfz")
        .replaceWithText ("<region> key=36 seq_length=2 seq_position=2 sample=a.wav\n"
                          "<region> key=36 seq_length=2 seq_position=1 sample=b.wav\n");
    const auto result = kitimport::importKit (temp / "k.sfz", temp / "out");
    ASSERT_TRUE (result.succeeded()) << report (result);
    EXPECT_NEAR (decode (result.kitFolder.getChildFile ("kick/medium/01.wav")).peak, 0.6f, 1e-3);
    EXPECT_NEAR (decode (result.kitFolder.getChildFile ("kick/medium/02.wav")).peak, 0.3f, 1e-3);
}

TEST (KitImport, LongSamplesAreShortenedToWhatTheLoaderAccepts)
{
    TempFolder temp;
    const double rate = 8000.0;
    std::vector<float> tail ((size_t) (10 * rate + 1000), 0.25f);
    tail[0] = 0.9f;
    kitfixtures::writeWav (temp / "ride.wav", { tail }, rate);
    (temp / "k.sfz").replaceWithText ("<region> key=51 sample=ride.wav\n");

    const auto result = kitimport::importKit (temp / "k.sfz", temp / "out");
    ASSERT_TRUE (result.succeeded()) << report (result);
    const auto ride = decode (result.kitFolder.getChildFile ("ride/medium/01.wav"));
    EXPECT_EQ (ride.frames, (juce::int64) (10 * rate));
    EXPECT_TRUE (report (result).contains ("Recortado a 10.0 s: \"ride.wav\"")) << report (result);
    EXPECT_EQ (kits::readKitSamples (result.kitFolder).accepted, 1);
}

TEST (KitImport, PathsOutOfTheKitAreRefused)
{
    TempFolder temp;
    const auto kit = temp / "kit";
    const auto outside = temp / "outside.wav";
    kitfixtures::writeHit (outside);
    kitfixtures::writeHit (kit.getChildFile ("ok.wav"));
    std::error_code ec;
    std::filesystem::create_symlink (outside.getFullPathName().toStdString(),
                                     kit.getChildFile ("link.wav").getFullPathName().toStdString(), ec);
    ASSERT_FALSE (ec);
    std::filesystem::create_directory_symlink (temp.get().getFullPathName().toStdString(),
                                               kit.getChildFile ("up").getFullPathName().toStdString(), ec);
    ASSERT_FALSE (ec);

    struct
    {
        const char* path;
        const char* reason;
    } cases[] = {
        { "../outside.wav", "\"..\" en la ruta" },
        { "sub/../../outside.wav", "\"..\" en la ruta" },
        { "..\\outside.wav", "\"..\" en la ruta" },
        { "link.wav", "enlace que sale de la carpeta del kit" },
        { "up/outside.wav", "enlace que sale de la carpeta del kit" },
        { "C:\\kits\\a.wav", "ruta absoluta" },
    };
    juce::String xml = "<drumkit_info><name>K</name><instrumentList>";
    for (auto& c : cases)
        xml << "<instrument><name>Kick</name><layer><filename>" << c.path << "</filename></layer></instrument>";
    xml << "<instrument><name>Kick</name><layer><filename>" << outside.getFullPathName()
        << "</filename></layer></instrument>";
    xml << "<instrument><name>Snare</name><layer><filename>ok.wav</filename></layer></instrument>";
    xml << "</instrumentList></drumkit_info>";
    kit.getChildFile ("drumkit.xml").replaceWithText (xml);

    const auto source = kitimport::readHydrogenKit (kit.getChildFile ("drumkit.xml"));
    kit.getChildFile ("up").deleteFile(); // the link back up would make the listings below go round
    const auto problems = source.problems.joinIntoString ("\n");
    for (auto& c : cases)
        EXPECT_TRUE (problems.contains (juce::String ("\"") + c.path + "\" (" + c.reason + ")")) << c.path << "\n"
                                                                                                 << problems;
    EXPECT_TRUE (problems.contains ("(ruta absoluta)")) << problems;
    ASSERT_EQ (source.instruments.size(), std::size (cases) + 2);
    for (size_t i = 0; i + 1 < source.instruments.size(); ++i)
        EXPECT_TRUE (source.instruments[i].samples.empty()) << i;
    EXPECT_EQ (source.instruments.back().samples.size(), 1u);

    // The import writes only the safe sample, and only inside the destination.
    const auto before = filesOf (temp.get());
    const auto result = kitimport::importKit (kit, temp / "dest");
    ASSERT_TRUE (result.succeeded()) << report (result);
    EXPECT_EQ (filesOf (result.kitFolder), juce::StringArray { "snare/medium/01.wav" });
    auto after = filesOf (temp.get());
    after.removeString ("dest/K/snare/medium/01.wav");
    EXPECT_EQ (after, before);
}

TEST (KitImport, SfzIncludeLoopsAndEscapesAreReported)
{
    TempFolder temp;
    kitfixtures::writeHit (temp / "a.wav");
    (temp / "a.sfz").replaceWithText ("#include \"b.sfz\"\n<region> key=36 sample=a.wav\n");
    (temp / "b.sfz").replaceWithText ("#include \"a.sfz\"\n#include \"../x.sfz\"\n#include \"missing.sfz\"\n");
    const auto kit = kitimport::readSfzKit (temp / "a.sfz");
    const auto problems = kit.problems.joinIntoString ("\n");
    EXPECT_TRUE (problems.contains ("#include en bucle: \"a.sfz\"")) << problems;
    EXPECT_TRUE (problems.contains ("#include rechazado: \"../x.sfz\"")) << problems;
    EXPECT_TRUE (problems.contains ("falta el #include \"missing.sfz\"")) << problems;
    ASSERT_EQ (kit.instruments.size(), 1u);
    EXPECT_EQ (kit.instruments[0].samples.size(), 1u);
}

TEST (KitImport, BadInputWritesNothing)
{
    TempFolder temp;
    const auto dest = temp / "dest";
    struct
    {
        const char* file;
        const char* text;
        const char* line;
    } cases[] = {
        { "drumkit.xml", "<drumkit_info><name>x</name><instrumentList>", "drumkit.xml no es un XML válido" },
        { "drumkit.xml", "<song/>", "falta <drumkit_info>" },
        { "drumkit.xml",
          "<drumkit_info><instrumentList><instrument><name>Kick</name><layer><filename>none.wav"
          "</filename></layer></instrument></instrumentList></drumkit_info>",
          "Falta el archivo de \"Kick\": \"none.wav\"" },
        { "kit.sfz", "<region key=36 sample=a.wav", "cabecera sin cerrar" },
        { "kit.sfz", "<region> key=36 sample=broken.wav", "No se pudo decodificar \"broken.wav\"" },
    };
    for (auto& c : cases)
    {
        TempFolder src;
        (src / "broken.wav").replaceWithText ("RIFF not really");
        (src / c.file).replaceWithText (c.text);
        const auto result = kitimport::importKit (src / c.file, dest);
        EXPECT_FALSE (result.succeeded()) << c.text;
        EXPECT_TRUE (report (result).contains (c.line)) << c.text << "\n" << report (result);
        EXPECT_TRUE (filesOf (dest).isEmpty()) << c.text;
        EXPECT_EQ (dest.findChildFiles (juce::File::findDirectories, false, "*").size(), 0) << c.text;
    }
}

TEST (KitImport, KitFolderNamesAreSafe)
{
    struct
    {
        const char* name;
        const char* folder;
    } cases[] = { { "GMRockKit", "GMRockKit" }, { "../../etc", "etc" }, { "..", "Kit importado" },
                  { "", "Kit importado" },      { "a/b", "ab" },        { ".hidden", "hidden" } };
    for (auto& c : cases)
        EXPECT_EQ (kitimport::kitFolderName (c.name), c.folder) << c.name;
}

TEST (KitImport, TheImportedKitIsListedAtOnce)
{
    kitfixtures::ScopedAppData data;
    TempFolder temp;
    writeHydrogenKit (temp / "src");
    const auto result = kitimport::importKit (temp / "src", kits::standardKitsFolder());
    ASSERT_TRUE (result.succeeded()) << report (result);

    bool listed = false;
    for (auto& item : kits::findKitList ({}))
        listed = listed || item.folder == result.kitFolder;
    EXPECT_TRUE (listed);
}
