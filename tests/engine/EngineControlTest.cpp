#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

// setStrip stores each parameter in the atomic the audio thread reads for it: a value of
// its own per parameter and piece catches a crossed wire between the table and the engine.
TEST (EngineControl, SetStripStoresEveryParameterInItsOwnAtomic)
{
    AudioEngine engine;
    EngineControl control (engine);

    const auto distinct = [] (PieceId p, strip::Id id)
    {
        return strip::parameter (id).kind == strip::Kind::toggle ? (float) ((p + id) % 2)
                                                                 : 0.001f * (float) (1 + id) + 0.1f * (float) p;
    };

    for (PieceId p = 0; p < piece::count; ++p)
    {
        strip::Values v;
        for (const auto& row : strip::parameters)
            v[row.id] = distinct (p, row.id);
        control.setStrip (p, v);
    }

    for (PieceId p = 0; p < piece::count; ++p)
    {
        SCOPED_TRACE (p);
        const auto& c = control.mix().channels[(size_t) p];
        // By name, as the audio thread reads them.
        const std::pair<strip::Id, float> named[] = {
            { strip::gain, c.gain },         { strip::pan, c.pan },       { strip::mute, c.mute ? 1.0f : 0.0f },
            { strip::solo, c.solo ? 1.0f : 0.0f }, { strip::low, c.low }, { strip::mid, c.mid },
            { strip::high, c.high },         { strip::lowHz, c.lowHz },   { strip::midHz, c.midHz },
            { strip::highHz, c.highHz },     { strip::pitch, c.pitch },   { strip::threshold, c.threshold },
            { strip::ratio, c.ratio },       { strip::reverb, c.reverb }, { strip::bypass, c.bypass ? 1.0f : 0.0f },
            { strip::compress, c.compress ? 1.0f : 0.0f },
        };
        for (const auto& [id, value] : named)
            EXPECT_EQ (value, distinct (p, id)) << strip::parameter (id).fileName;
        // And every row of the table, through the engine's one mapping.
        for (const auto& row : strip::parameters)
            EXPECT_EQ (c.load (row.id), distinct (p, row.id)) << row.fileName;
    }
}

// Each setter lands in its own engine value, and each snapshot field comes from the
// value it names: distinct numbers per piece catch a crossed wire.
TEST (EngineControl, SettersAndSnapshotMeetTheEngine)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    EngineControl control (engine);

    for (PieceId p = 0; p < piece::count; ++p)
    {
        strip::Values v;
        v[strip::pitch] = (float) p - 5.0f;
        v[strip::gain] = 0.1f * (float) p;
        v[strip::reverb] = 0.05f * (float) p;
        control.setStrip (p, v);
        control.mix().channels[(size_t) p].meter = 0.01f * (float) p;
        inside.lastLayer[(size_t) p] = p % 3;
    }
    control.setStrip (piece::none, {}); // ignored
    control.setMasterVolume (0.6f);
    control.setMusicVolume (0.4f);
    control.setHiHatCC4 (true);
    inside.pedalPosition = 77;
    inside.hiHatOpenPercent = 40;
    inside.stats.cpuLoad = 12.5f;
    inside.stats.activeVoices = 7;
    inside.stats.overloadCount = 2;
    inside.stats.peakCount = 3;

    const auto s = control.snapshot();
    for (PieceId p = 0; p < piece::count; ++p)
    {
        SCOPED_TRACE (p);
        EXPECT_FLOAT_EQ (control.mix().channels[(size_t) p].pitch, (float) p - 5.0f);
        EXPECT_FLOAT_EQ (s.pitch[(size_t) p], (float) p - 5.0f);
        EXPECT_FLOAT_EQ (s.gain[(size_t) p], 0.1f * (float) p);
        EXPECT_FLOAT_EQ (s.reverb[(size_t) p], 0.05f * (float) p);
        EXPECT_FLOAT_EQ (s.meter[(size_t) p], 0.01f * (float) p);
        EXPECT_EQ (s.lastLayer[(size_t) p], p % 3);
    }
    EXPECT_FLOAT_EQ (s.masterVolume, 0.6f);
    EXPECT_FLOAT_EQ (s.musicVolume, 0.4f);
    EXPECT_TRUE (s.hiHatCC4);
    EXPECT_EQ (s.pedalPosition, 77);
    EXPECT_EQ (s.hiHatOpenPercent, 40);
    EXPECT_FLOAT_EQ (s.cpuLoad, 12.5f);
    EXPECT_EQ (s.activeVoices, 7);
    EXPECT_EQ (s.overloadCount, 2);
    EXPECT_EQ (s.peakCount, 3);
    EXPECT_FALSE (s.deviceOpen); // no device was opened
    EXPECT_FALSE (s.songLoaded);
    EXPECT_EQ (s.songLength, 0.0);

    // Test hits: piece x 128 + velocity clamped to 1..127; an invalid piece cancels.
    control.setTestHit (piece::snare, 200);
    EXPECT_EQ (inside.testHit, piece::snare * 128 + 127);
    control.setTestHit (piece::kick, 0);
    EXPECT_EQ (inside.testHit, piece::kick * 128 + 1);
    control.setTestHit (piece::none, 64);
    EXPECT_EQ (inside.testHit, -1);

    control.setLoop (true, 2.5, 7.0);
    EXPECT_TRUE (inside.player.loopOn);
    EXPECT_DOUBLE_EQ (inside.player.loopA, 2.5);
    EXPECT_DOUBLE_EQ (inside.player.loopB, 7.0);

    control.requestCountIn (3);
    EXPECT_TRUE (control.snapshot().countingIn);
    EXPECT_EQ (control.countInSecondsLeft(), 3); // the whole request until the audio thread takes it
    control.cancelCountIn();
    EXPECT_FALSE (control.snapshot().countingIn);

    // A count-in that runs to its end: its end is taken once, and the song start waits
    // for the player (no song here).
    engine.prepareToRender (48000.0, 480);
    control.requestCountIn (1);
    enginetest::render (engine, 48000 + 480, 480);
    EXPECT_TRUE (control.isStartPending());
    EXPECT_TRUE (control.takeCountInDone());
    EXPECT_FALSE (control.takeCountInDone()); // seen once
}
