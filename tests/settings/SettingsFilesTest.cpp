#include "SettingsTestSupport.h"
#include "core/SettingsFile.h"
#include "settings/AudioSettings.h"
#include "settings/MixerSettings.h"
#include "settings/PracticeSettings.h"
#include "settings/ViewModeSettings.h"

#include <gtest/gtest.h>

using namespace settingstest;

TEST (AudioSettings, DefaultsWhenMissingAndClampedMaster)
{
    TempDataFolder data;
    const auto file = data.file (appdata::audioFile);

    const auto missing = AudioSettings::read (file);
    EXPECT_EQ (missing.deviceState, nullptr);
    EXPECT_DOUBLE_EQ (missing.master, 0.35);
    EXPECT_TRUE (missing.hiHatCC4);
    EXPECT_TRUE (missing.cymbalChoke);

    const std::vector<std::pair<const char*, double>> masters { { "1.7", 1.0 }, { "-0.2", 0.0 }, { "0.5", 0.5 },
                                                                { "abc", 0.0 }, { "inf", 1.0 },  { "nan", 0.35 } };
    for (const auto& [text, expected] : masters)
    {
        ASSERT_TRUE (file.replaceWithText ("<DEVICESETUP deviceType=\"ALSA\" master=\"" + juce::String (text) +
                                           "\" hiHatCC4=\"0\"/>"));
        const auto s = AudioSettings::read (file);
        EXPECT_DOUBLE_EQ (s.master, expected) << text;
        EXPECT_FALSE (s.hiHatCC4);
        EXPECT_TRUE (s.cymbalChoke); // a file from before the switch existed: on
        ASSERT_NE (s.deviceState, nullptr);
        EXPECT_EQ (s.deviceState->getStringAttribute ("deviceType"), "ALSA");
    }

    // Cut off inside a child: the framework's parser gives up (it forgives a cut inside the root tag).
    ASSERT_TRUE (file.replaceWithText ("<DEVICESETUP deviceType=\"ALSA\">\r\n  <OUTPUTCHANNELS"));
    const auto malformed = AudioSettings::read (file);
    EXPECT_EQ (malformed.deviceState, nullptr);
    EXPECT_DOUBLE_EQ (malformed.master, 0.35);
    EXPECT_TRUE (malformed.hiHatCC4);
}

TEST (AudioSettings, SaveKeepsTheDeviceStateAndAddsTheProgramsAttributes)
{
    TempDataFolder data;
    const auto file = data.file (appdata::audioFile);

    ASSERT_TRUE (AudioSettings::save (file, nullptr, 0.62, false, false));
    auto doc = juce::parseXML (file);
    ASSERT_NE (doc, nullptr);
    EXPECT_TRUE (doc->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (doc->getNumAttributes(), 3);
    EXPECT_EQ (doc->getStringAttribute ("master"), "0.62");
    EXPECT_EQ (doc->getStringAttribute ("hiHatCC4"), "0");
    EXPECT_EQ (doc->getStringAttribute ("cymbalChoke"), "0");
    EXPECT_FALSE (AudioSettings::read (file).cymbalChoke);

    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "JACK");
    state.setAttribute ("audioOutputDeviceName", "system");
    state.setAttribute ("master", "0.1"); // a stale value is replaced, not repeated
    state.createNewChildElement ("OUTPUTCHANNELS")->setAttribute ("value", "11");
    ASSERT_TRUE (AudioSettings::save (file, &state, 1.0, true));

    const auto back = AudioSettings::read (file);
    ASSERT_NE (back.deviceState, nullptr);
    EXPECT_EQ (back.deviceState->getStringAttribute ("deviceType"), "JACK");
    EXPECT_NE (back.deviceState->getChildByName ("OUTPUTCHANNELS"), nullptr);
    EXPECT_EQ (back.deviceState->getStringAttribute ("master"), "1.0");
    EXPECT_DOUBLE_EQ (back.master, 1.0);
    EXPECT_TRUE (back.hiHatCC4);
    EXPECT_TRUE (back.cymbalChoke);
}

TEST (PracticeSettings, RoundTripDefaultsAndOddValues)
{
    TempDataFolder data;
    const auto file = data.file (appdata::practiceFile);
    EXPECT_FALSE (PracticeSettings::read (file).has_value());

    PracticeSettings p;
    p.speed = 75.0;
    p.bpm = 143.0;
    p.volume = 0.42;
    p.count = 11;
    p.signature = 6;
    p.metroFollow = true;
    p.accent = false;
    p.keepPitch = true;
    p.drumStemsMuted = true;
    ASSERT_TRUE (p.save (file));
    EXPECT_EQ (PracticeSettings::read (file), std::optional<PracticeSettings> (p));

    const auto doc = juce::parseXML (file);
    ASSERT_TRUE (doc->hasTagName ("practice"));
    EXPECT_EQ (doc->getNumChildElements(), 0);
    juce::StringArray names;
    for (int a = 0; a < doc->getNumAttributes(); ++a)
        names.add (doc->getAttributeName (a) + "=" + doc->getAttributeValue (a));
    EXPECT_EQ (names, juce::StringArray ({ "speed=75.0", "bpm=143.0", "volume=0.42", "count=11", "signature=6",
                                           "metroFollow=1", "accent=0", "keepPitch=1", "drumStemsMuted=1" }));

    // Absent attributes take the defaults; ids naming no list item are passed on as they are.
    ASSERT_TRUE (file.replaceWithText ("<practice signature=\"5\" count=\"2\" speed=\"nan\" bpm=\"900\"/>"));
    const auto odd = PracticeSettings::read (file);
    ASSERT_TRUE (odd.has_value());
    EXPECT_EQ (odd->signature, 5);
    EXPECT_EQ (odd->count, 2);
    EXPECT_EQ (odd->speed, 100.0);
    EXPECT_EQ (odd->bpm, 900.0); // the slider brings it into range
    EXPECT_EQ (odd->volume, 0.25);
    EXPECT_FALSE (odd->metroFollow);
    EXPECT_TRUE (odd->accent);
    EXPECT_FALSE (odd->keepPitch); // files from before "Tono fijo" play tape-style
    EXPECT_FALSE (odd->drumStemsMuted);
}

TEST (ViewModeSettings, TrimmedReadAndBareWords)
{
    TempDataFolder data;
    const auto file = data.file (appdata::viewModeFile);
    EXPECT_TRUE (ViewModeSettings::readPrefersReferenceView (file));

    const std::vector<std::pair<const char*, bool>> cases {
        { "classic", false }, { "classic\n", false },    { "  classic\r\n", false }, { "Classic", true },
        { "", true },         { "reference-kit", true }, { "anything", true },
    };
    for (const auto& [text, reference] : cases)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (ViewModeSettings::readPrefersReferenceView (file), reference) << text;
    }

    ASSERT_TRUE (ViewModeSettings::saveViewMode (file, false));
    EXPECT_EQ (file.loadFileAsString(), "classic");
    ASSERT_TRUE (ViewModeSettings::saveViewMode (file, true));
    EXPECT_EQ (file.loadFileAsString(), "reference-kit");
    EXPECT_EQ (file.getSize(), 13);
}

TEST (SettingsFile, EveryWriterKeepsDamagedXmlAndFailsQuietlyWithoutAFolder)
{
    TempDataFolder data;
    const auto audio = data.file (appdata::audioFile), practice = data.file (appdata::practiceFile);
    const juce::String damaged = "<DEVICESETUP deviceType=\"ALSA\">\r\n  <OUTPUTCHANNELS";
    ASSERT_TRUE (audio.replaceWithText (damaged));
    ASSERT_TRUE (practice.replaceWithText ("<Mixer/>"));

    ASSERT_TRUE (AudioSettings::save (audio, nullptr, 0.35, true));
    ASSERT_TRUE (PracticeSettings().save (practice));
    EXPECT_EQ (settings::backupFileFor (audio).loadFileAsString(), damaged);
    EXPECT_EQ (settings::backupFileFor (practice).loadFileAsString(), "<Mixer/>");

    // A good file is replaced without a copy.
    settings::backupFileFor (audio).deleteFile();
    ASSERT_TRUE (AudioSettings::save (audio, nullptr, 0.5, true));
    EXPECT_FALSE (settings::backupFileFor (audio).exists());

    const auto blocker = data.file ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto inside = blocker.getChildFile ("sub");
    EXPECT_FALSE (AudioSettings::save (inside.getChildFile (appdata::audioFile), nullptr, 0.5, true));
    EXPECT_FALSE (PracticeSettings().save (inside.getChildFile (appdata::practiceFile)));
    EXPECT_FALSE (ViewModeSettings::saveViewMode (inside.getChildFile (appdata::viewModeFile), true));
    EXPECT_FALSE (settings::replaceFileAtomically (data.folder, "a folder is not replaced"));
    EXPECT_TRUE (data.folder.isDirectory());
}

TEST (SettingsFile, ReplacingLeavesOnlyTheTarget)
{
    TempDataFolder data;
    const auto target = data.file ("sub").getChildFile ("t.txt");
    ASSERT_TRUE (settings::replaceFileAtomically (target, "first"));
    ASSERT_TRUE (settings::replaceFileAtomically (target, juce::String::fromUTF8 ("segunda versi\xc3\xb3n")));
    EXPECT_EQ (target.loadFileAsString(), juce::String::fromUTF8 ("segunda versi\xc3\xb3n"));
    EXPECT_EQ (target.getSize(), 16); // UTF-8 without a byte-order mark
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (SettingsFile, ReadersGiveDefaultsAndWriteNothingWithoutAFolder)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-absent-" + juce::Uuid().toString());
    const ScopedDataFolder absent (folder);

    TestMix mix, defaults;
    fillDistinct (mix, 1);
    MixerSettings::load (appdata::appDataFile (appdata::mixerFile), {}, mix.values());
    EXPECT_EQ (presets::captureMix (mix.values()), presets::captureMix (defaults.values()));
    EXPECT_EQ (cymbalValues (mix), cymbalValues (defaults));

    const auto audio = AudioSettings::read (appdata::appDataFile (appdata::audioFile));
    EXPECT_EQ (audio.deviceState, nullptr);
    EXPECT_DOUBLE_EQ (audio.master, 0.35);
    EXPECT_TRUE (audio.hiHatCC4);
    EXPECT_FALSE (PracticeSettings::read (appdata::appDataFile (appdata::practiceFile)).has_value());
    EXPECT_TRUE (ViewModeSettings::readPrefersReferenceView (appdata::appDataFile (appdata::viewModeFile)));

    EXPECT_FALSE (folder.exists());
}
