#include "core/SettingsFile.h"
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "session/MixModel.h"
#include "settings/MixerSettings.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Recorder : MixModel::Listener
{
    std::vector<PieceId> told;
    void mixChanged (PieceId piece) override { told.push_back (piece); }
};

struct MixModelTest : ::testing::Test
{
    AudioEngine engine;
    EngineControl control { engine };
    MixModel model { control };
    Recorder recorder;

    void SetUp() override { model.addListener (&recorder); }
    void TearDown() override { model.removeListener (&recorder); }

    const ChannelParams& inEngine (PieceId id) { return control.mix().channels[(size_t) id]; }
};
} // namespace

// A change is limited to its range, reaches the engine in the same call and is told once;
// storing what the strip already holds tells nobody.
TEST_F (MixModelTest, ChangesAreLimitedPushedAndToldOnce)
{
    model.set (piece::snare, strip::gain, 9.0f);
    model.set (piece::snare, strip::threshold, -100.0f);
    model.set (piece::snare, strip::compress, 0.3f);
    EXPECT_EQ (model.get (piece::snare, strip::gain), 1.5f);
    EXPECT_EQ (inEngine (piece::snare).gain.load(), 1.5f);
    EXPECT_EQ (inEngine (piece::snare).threshold.load(), -40.0f);
    EXPECT_TRUE (inEngine (piece::snare).compress.load());
    EXPECT_EQ (recorder.told, (std::vector<PieceId> { piece::snare, piece::snare, piece::snare }));

    model.set (piece::snare, strip::gain, 1.5f);
    model.set (piece::none, strip::gain, 0.5f);
    EXPECT_EQ (recorder.told.size(), 3u);

    model.setLimiter (false);
    EXPECT_FALSE (control.mix().limiter.load());
    EXPECT_EQ (recorder.told.back(), piece::none);
}

// "Restaurar FX" and the mixer's "Restaurar" each put back their own group of the table.
TEST_F (MixModelTest, RestoresTouchOnlyTheirGroup)
{
    strip::Values moved;
    for (const auto& p : strip::parameters)
        moved[p.id] = p.kind == strip::Kind::toggle ? 1.0f : p.maximum;
    for (PieceId id = 0; id < piece::count; ++id)
        model.setStrip (id, moved);

    model.restoreEffects (piece::kick);
    model.restoreLevels();

    for (PieceId id = 0; id < piece::count; ++id)
        for (const auto& p : strip::parameters)
        {
            SCOPED_TRACE (p.fileName);
            const bool reset = p.group == strip::Group::level || (id == piece::kick);
            const float want = reset ? p.defaultValue : moved[p.id];
            EXPECT_EQ (model.get (id, p.id), want) << id;
            EXPECT_EQ (inEngine (id).load (p.id), want) << id;
        }
}

// A preset replaces the strips and the limiter; the crashes' responses are no part of it.
TEST_F (MixModelTest, APresetKeepsTheCymbals)
{
    auto crash = model.getCymbal (1);
    crash.cyHard = 100;
    model.setCymbal (1, crash);

    model.applyPreset (*presets::builtInPreset (presets::heavyMetal));
    EXPECT_EQ (model.getPreset(), *presets::builtInPreset (presets::heavyMetal));
    EXPECT_EQ (model.getCymbal (1).cyHard, 100);
    EXPECT_EQ (control.mix().cymbals[1].cyHard.load(), 100);
    EXPECT_TRUE (inEngine (piece::kick).compress.load());
}

// A save writes the model's values over the document it loaded: the other kits' entries
// come from that document (the file is not read again) and the values from the model (the
// engine is not read back).
TEST_F (MixModelTest, SaveWritesTheModelOverTheLoadedDocument)
{
    settingstest::TempDataFolder data;
    const auto file = data.file ("mixer-v5.xml");

    MixState other;
    other.strips[0][strip::pan] = -0.5f;
    auto document = MixerSettings::documentToKeep (nullptr);
    ASSERT_TRUE (MixerSettings::save (file, *document, "/other", other));
    ASSERT_TRUE (MixerSettings::save (file, *document, "/mine", MixState {}));

    model.load (file, "/mine");
    model.set (piece::ride, strip::reverb, 0.25f);

    // Behind the model's back: the file loses the other kit, the engine gets another value.
    ASSERT_TRUE (MixerSettings::save (file, *MixerSettings::documentToKeep (nullptr), "/mine", MixState {}));
    control.mix().channels[piece::ride].reverb = 0.9f;

    ASSERT_TRUE (model.save (file, "/mine"));
    const auto written = settings::readDataFileXml (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (MixerSettings::read (written.get(), "/mine").strips[piece::ride][strip::reverb], 0.25f);
    EXPECT_EQ (MixerSettings::read (written.get(), "/other"), other);

    // Loading another kit reads its entry, over the defaults.
    model.load (file, "/other");
    EXPECT_EQ (model.getState(), other);
    EXPECT_EQ (inEngine (0).pan.load(), -0.5f);
    EXPECT_EQ (inEngine (piece::ride).reverb.load(), 0.0f);
}

// The same text as the settings writer gives from the engine's atomics, byte for byte.
TEST_F (MixModelTest, SavedFileIsTheSettingsWritersText)
{
    settingstest::TempDataFolder data;
    settingstest::TestMix reference;
    settingstest::fillDistinct (reference, 3);
    model.setState (reference.values().load());

    const auto fromModel = data.file ("model.xml"), fromAtomics = data.file ("atomics.xml");
    ASSERT_TRUE (model.save (fromModel, "/k"));
    ASSERT_TRUE (MixerSettings::save (fromAtomics, "/k", reference.values()));
    EXPECT_EQ (fromModel.loadFileAsString(), fromAtomics.loadFileAsString());
}
