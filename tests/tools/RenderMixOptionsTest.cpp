#include "../settings/SettingsTestSupport.h"
#include "RenderToolRun.h"
#include "settings/MixerSettings.h"
#include "settings/Presets.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <map>

using namespace settingstest;

namespace
{
using rendertool::renderTool;

rendertool::ToolRun render (const juce::StringArray& flags)
{
    return rendertool::runTool (flags);
}

juce::StringArray operator+ (juce::StringArray a, const juce::StringArray& b)
{
    a.addArray (b);
    return a;
}

/** One crash hit: the crash rings longest, so its pitch decides the render's length. */
void writeCrashHit (const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (10, 49, (juce::uint8) 120), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (10, 49), 480.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (midi.writeTo (out));
}
} // namespace

TEST (RenderMixOptions, MixerFileAndPresetShapeTheRender)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();
    TempDataFolder temp;
    const auto midi = temp.file ("crash.mid");
    writeCrashHit (midi);
    const auto wav = temp.file ("out.wav");
    const juce::StringArray base { "--midi", midi.getFullPathName(), "--out", wav.getFullPathName() };

    const auto plain = render (base);
    ASSERT_EQ (plain.exitCode, 0) << plain.output;
    ASSERT_TRUE (plain.text ("frames").isNotEmpty()) << plain.output;

    // An octave down on crash1, stored for the built-in kit: the crash rings twice as long.
    TestMix low;
    low.channels[piece::crash1].pitch = -12.0f;
    const auto mixer = temp.file ("mixer-v5.xml");
    ASSERT_TRUE (MixerSettings::save (mixer, "/kits/other", TestMix().values()));
    ASSERT_TRUE (MixerSettings::save (mixer, {}, low.values()));
    const auto withMixer = render (juce::StringArray (base) + juce::StringArray { "--mixer", mixer.getFullPathName() });
    ASSERT_EQ (withMixer.exitCode, 0) << withMixer.output;
    EXPECT_GT (withMixer.text ("frames").getLargeIntValue(), plain.text ("frames").getLargeIntValue() * 3 / 2);

    // Only another kit's entry: the built-in kit keeps the defaults.
    const auto otherOnly = temp.file ("other-only.xml");
    ASSERT_TRUE (MixerSettings::save (otherOnly, "/kits/other", low.values()));
    const auto withOther =
        render (juce::StringArray (base) + juce::StringArray { "--mixer", otherOnly.getFullPathName() });
    ASSERT_EQ (withOther.exitCode, 0) << withOther.output;
    EXPECT_EQ (withOther.text ("frames"), plain.text ("frames"));

    // A preset goes over the mixer file's values.
    const auto flat = temp.file ("flat.json");
    ASSERT_TRUE (presets::savePresetFile (flat, TestMix().values()));
    const auto both = render (juce::StringArray (base) + juce::StringArray { "--mixer", mixer.getFullPathName(),
                                                                             "--preset", flat.getFullPathName() });
    ASSERT_EQ (both.exitCode, 0) << both.output;
    EXPECT_EQ (both.text ("frames"), plain.text ("frames"));

    const auto lowPreset = temp.file ("low.json");
    ASSERT_TRUE (presets::savePresetFile (lowPreset, low.values()));
    const auto withPreset =
        render (juce::StringArray (base) + juce::StringArray { "--preset", lowPreset.getFullPathName() });
    ASSERT_EQ (withPreset.exitCode, 0) << withPreset.output;
    EXPECT_EQ (withPreset.text ("frames"), withMixer.text ("frames"));
}

TEST (RenderMixOptions, BadFilesAreErrorsAndWriteNothing)
{
    ASSERT_TRUE (renderTool().existsAsFile());
    TempDataFolder temp;
    const auto midi = temp.file ("crash.mid");
    writeCrashHit (midi);
    const auto wav = temp.file ("out.wav");
    const juce::StringArray base { "--midi", midi.getFullPathName(), "--out", wav.getFullPathName() };

    const auto rejected = temp.file ("v2.json");
    ASSERT_TRUE (presets::savePresetFile (rejected, TestMix().values()));
    ASSERT_TRUE (rejected.replaceWithText (rejected.loadFileAsString().replace ("\"version\": 1", "\"version\": 2")));

    for (const auto& flags : { juce::StringArray { "--preset", rejected.getFullPathName() },
                               juce::StringArray { "--preset", temp.file ("missing.json").getFullPathName() },
                               juce::StringArray { "--mixer", temp.file ("missing.xml").getFullPathName() },
                               juce::StringArray { "--mixer", rejected.getFullPathName() } })
    {
        SCOPED_TRACE (flags.joinIntoString (" "));
        const auto run = render (juce::StringArray (base) + flags);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (flags[0] == "--preset" ? "Error: preset invalido o no guardado"
                                                                 : "cannot read the mixer file"))
            << run.output;
        EXPECT_FALSE (wav.exists());
    }

    EXPECT_EQ (render ({ "--preset" }).exitCode, 2);
}
