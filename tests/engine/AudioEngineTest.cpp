/*
 * Drives the audio engine block by block without a device and compares its output with values
 * worked out here. The usual path is: fill a SampleBank, swap it in, call prepareToRender for the
 * rate, push hits or set a test hit through EngineTestAccess, then render. An expected frame is
 * the sample value times the velocity gain, the strip ramp and the master ramp. Both ramps start
 * from 0 at prepareToRender and advance through silent blocks too, so a test must count the frames
 * since the start, not since the hit.
 */
#include "engine/AudioEngine.h"
#include "engine/VelocityResponse.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace
{
constexpr double rate48k = 48000.0;

/** The smoothed drum master volume of each frame after a device start (with target 1,
    the smoothed gain of a centred channel strip at full level). */
std::vector<float> masterRamp (int numFrames, double rate, float target = 0.35f)
{
    // Coefficient of a one-pole smoother with a 5 ms time constant. At 48 kHz that is 240 frames,
    // so each frame closes 1 - exp(-1 / 240) = 0.00416 of the remaining distance.
    const auto c5 = (float) (1.0 - std::exp (-1.0 / (0.005 * rate)));
    std::vector<float> ramp;
    float m = 0.0f;
    for (int i = 0; i < numFrames; ++i)
    {
        // Stepped in float rather than taken from a closed formula, because one test below
        // compares the products bit for bit.
        m += (target - m) * c5;
        // Stored after the step, so frame 0 is already above 0; a hit in the very first block is
        // therefore audible at once.
        ramp.push_back (m);
    }
    return ramp;
}

float peakOf (const Stereo& s)
{
    float p = 0.0f;
    // Takes the length from the left side, so the right side must be at least as long. Empty
    // output gives a peak of 0.
    for (size_t i = 0; i < s.left.size(); ++i)
        p = std::max (p, std::max (std::abs (s.left[i]), std::abs (s.right[i])));
    return p;
}

// With the same sample in all layers, a test need not care which layer a velocity selects.
void giveEveryLayer (SampleBank& bank, int soundSlot, const SampleEntry& s)
{
    for (auto& list : bank.lists[(size_t) soundSlot])
        list.push_back (s);
}
} // namespace

TEST (AudioEngine, HitQueuedBeforeABlockSoundsFromItsFirstFrame)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    SampleBank bank;
    giveEveryLayer (bank, piece::snare, makeConstantSample (1000, rate48k, 0.5f));
    engine.swapSampleBank (bank);
    engine.prepareToRender (rate48k, 64);

    // Nothing sounds yet, but this block moves both ramps on by 64 frames.
    const auto silent = render (engine, 64, 64);
    EXPECT_EQ (peakOf (silent), 0.0f);

    ASSERT_TRUE (inside.hitQueue.push (hit (piece::snare, 127)));
    const auto out = render (engine, 64, 64);

    // The strip gain and the master volume ramp from 0 since the start, so frame 64 of
    // the ramps is frame 0 here.
    const auto ramp = masterRamp (128, rate48k);
    // The strip moves toward 1 while the master moves toward 0.35, so the two need separate ramps.
    const auto strip = masterRamp (128, rate48k, 1.0f);
    EXPECT_GT (out.left[0], 0.0f);
    for (int i = 0; i < 64; ++i)
    {
        // No velocity factor appears because a hit at 127 has a gain of 1.
        EXPECT_FLOAT_EQ (out.left[(size_t) i], 0.5f * strip[(size_t) (64 + i)] * ramp[(size_t) (64 + i)])
            << "frame " << i;
        // A centred strip feeds both sides equally.
        EXPECT_FLOAT_EQ (out.right[(size_t) i], out.left[(size_t) i]);
    }
    EXPECT_EQ (inside.lastLayer[piece::snare].load(), layer::hard);
    EXPECT_EQ (inside.handledEvents.load(), 1);
}

TEST (AudioEngine, EmptyBankPlaysTheSyntheticSoundOfEveryPiece)
{
    for (int p = 0; p < piece::count; ++p)
    {
        // A fresh engine for each piece leaves exactly one sound in the output.
        AudioEngine engine;
        engine.prepareToRender (rate48k, 128);
        ASSERT_TRUE (EngineTestAccess (engine).hitQueue.push (hit (p, 100)));
        const auto out = render (engine, 128, 128);
        EXPECT_EQ (out.left[0], 0.0f) << "piece " << p; // the synthetic sounds ramp in from 0
        EXPECT_GT (peakOf (out), 0.0f) << "piece " << p;
        // The value -2 stands for a built-in sound, as opposed to a layer index or the -1 of a
        // piece without a hit.
        EXPECT_EQ (EngineTestAccess (engine).lastLayer[(size_t) p].load(), -2) << "piece " << p;
    }
}

TEST (AudioEngine, TestHitDecodesPieceAndVelocity)
{
    struct Case
    {
        // Piece times 128 plus velocity: 6 * 128 + 100 = 868, which divides back into piece 6, the
        // snare, with remainder 100.
        int request;
        int layer;   // expected lastLayer of the snare, -1 = no hit
        float level; // the layer's sample level
        int velocity;
    };
    const Case cases[] = {
        { 6 * 128 + 100, layer::hard, 0.4f, 100 },
        { 6 * 128 + 50, layer::medium, 0.2f, 50 },
        { 6 * 128 + 20, layer::soft, 0.1f, 20 },
        { 10 * 128 + 100, -1, 0.0f, 0 }, // piece 10 and above are dropped
        { 15 * 128 + 5, -1, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        AudioEngine engine;
        EngineTestAccess inside (engine);
        SampleBank bank;
        // Three different levels make the chosen layer visible in the output as well as in
        // lastLayer.
        bank.lists[piece::snare][layer::soft].push_back (makeConstantSample (1000, rate48k, 0.1f));
        bank.lists[piece::snare][layer::medium].push_back (makeConstantSample (1000, rate48k, 0.2f));
        bank.lists[piece::snare][layer::hard].push_back (makeConstantSample (1000, rate48k, 0.4f));
        engine.swapSampleBank (bank);
        engine.prepareToRender (rate48k, 32);

        inside.testHit = c.request;
        const auto out = render (engine, 32, 32);
        // The block sets the request back to -1, and does so for dropped pieces too.
        EXPECT_EQ (inside.testHit.load(), -1);

        // Only frame 0 is compared, so one step of each ramp is enough: 0.35 * 0.00416 = 0.00146
        // for the master.
        const auto ramp = masterRamp (1, rate48k);
        const auto strip = masterRamp (1, rate48k, 1.0f);
        const float expected =
            c.layer < 0 ? 0.0f : c.level * velocity::gainFor (c.velocity, 1.15) * strip[0] * ramp[0];
        EXPECT_FLOAT_EQ (out.left[0], expected) << "request " << c.request;
        EXPECT_EQ (inside.lastLayer[piece::snare].load(), c.layer) << "request " << c.request;
        EXPECT_EQ (engine.countBusyVoices(), c.layer < 0 ? 0 : 1);

        // Taken once: the next block starts nothing new.
        render (engine, 32, 32);
        // The 1000-frame sample outlasts both blocks, so a request taken twice would show as two
        // voices.
        EXPECT_EQ (engine.countBusyVoices(), c.layer < 0 ? 0 : 1);
    }
}

TEST (AudioEngine, SamplesPlayAtTheirOwnPitchAtAnyDeviceRate)
{
    // A 44.1 kHz sample with a curved shape, so that interpolation errors show, on a
    // piece pitched up a fifth, at two device rates.
    const auto shape = [] (int k) { return 0.5f * std::sin ((float) k * 0.05f); };
    for (const double deviceRate : { 48000.0, 96000.0 })
    {
        AudioEngine engine;
        SampleBank bank;
        // Long enough for the test: 10 ms at this pitch use about 661 of the 20000 frames.
        bank.lists[piece::tom1][layer::hard].push_back (makeSample (20000, 44100.0, shape));
        engine.swapSampleBank (bank);
        // Pitch is in semitones, and 7 of them give a ratio of 2^(7/12) = 1.498.
        EngineTestAccess (engine).channels[piece::tom1].pitch = 7.0f;
        engine.prepareToRender (deviceRate, 100);

        ASSERT_TRUE (EngineTestAccess (engine).hitQueue.push (hit (piece::tom1, 127)));
        const int frames = (int) (deviceRate / 100.0); // 10 ms
        const auto out = render (engine, frames, 100);

        // Source frames per output frame: 1.498 * 44100 / 48000 = 1.377 at 48 kHz, and half of
        // that at 96 kHz.
        const double step = std::pow (2.0, 7.0 / 12.0) * 44100.0 / deviceRate;
        const auto ramp = masterRamp (frames, deviceRate);
        const auto strip = masterRamp (frames, deviceRate, 1.0f);
        double position = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            const int k = (int) position;
            const auto frac = (float) (position - k);
            // Linear interpolation. At 48 kHz, output frame 1 stands at position 1.377, so it lies
            // 0.377 of the way from sample frame 1 to frame 2.
            const float value = shape (k) + (shape (k + 1) - shape (k)) * frac;
            // Exactly: every path of the voice loop does the same arithmetic.
            ASSERT_EQ (out.left[(size_t) i], value * strip[(size_t) i] * ramp[(size_t) i]) << "frame " << i;
            // Added up frame by frame in double; i * step would round differently and break the
            // exact comparison above.
            position += step;
        }
        // 10 ms of device time is the same 10 ms of the sample's time, times the pitch ratio.
        EXPECT_NEAR (engine.getVoice (0).position / 44100.0, 0.01 * std::pow (2.0, 7.0 / 12.0), 1.0e-9);
    }
}

TEST (AudioEngine, AVoiceEndsWithItsData)
{
    AudioEngine engine;
    SampleBank bank;
    // Recorded at the device rate and without a pitch change, so the position advances by exactly
    // one frame per output frame.
    bank.lists[piece::kick][layer::hard].push_back (makeConstantSample (100, rate48k, 0.5f));
    engine.swapSampleBank (bank);
    engine.prepareToRender (rate48k, 64);

    ASSERT_TRUE (EngineTestAccess (engine).hitQueue.push (hit (piece::kick, 127)));
    // The sample ends at frame 99, inside the second block of 64, so the rest of that block must
    // stay silent as well.
    const auto out = render (engine, 256, 64);
    // Frame 98 reads frames 98 and 99; at 99 there is no next frame and the voice ends.
    EXPECT_GT (out.left[98], 0.0f);
    for (size_t i = 99; i < out.left.size(); ++i)
        ASSERT_EQ (out.left[i], 0.0f) << "frame " << i;
    EXPECT_EQ (engine.countBusyVoices(), 0);

    // A synthetic voice ends after its last frame.
    AudioEngine synth;
    synth.prepareToRender (rate48k, 64);
    ASSERT_TRUE (EngineTestAccess (synth).hitQueue.push (hit (piece::hihat, 127)));
    // The length can only be read after prepareToRender, which generates the sounds for the rate.
    const int length = (int) synth.getSyntheticSound (piece::hihat).size();
    render (synth, length, 64);
    // All frames have been played, but the voice still counts as busy until a further frame is
    // asked of it.
    EXPECT_EQ (synth.countBusyVoices(), 1);
    render (synth, 1, 1);
    EXPECT_EQ (synth.countBusyVoices(), 0);
}

TEST (AudioEngine, StealsTheVoiceWithTheLongestSourceTime)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    SampleBank bank;
    // Every sample lasts two seconds at its own rate, so no voice runs out during the test. The
    // differing rates separate time from frame counts.
    bank.lists[piece::tom1][layer::hard].push_back (makeConstantSample (48000, 24000.0, 0.01f));
    bank.lists[piece::tom2][layer::hard].push_back (makeConstantSample (96000, 48000.0, 0.01f));
    bank.lists[piece::snare][layer::hard].push_back (makeConstantSample (192000, 96000.0, 0.01f));
    bank.lists[piece::tom3][layer::hard].push_back (makeConstantSample (96000, 48000.0, 0.01f));
    engine.swapSampleBank (bank);
    // An octave down halves the step: 0.5 * 24000 / 48000 = 0.25 source frames per output frame.
    inside.channels[piece::tom1].pitch = -12.0f; // half speed
    // An octave up doubles it: 2 * 96000 / 48000 = 4 source frames per output frame.
    inside.channels[piece::snare].pitch = 12.0f; // double speed
    engine.prepareToRender (rate48k, 64);

    // Voice 0 starts first but advances slowly; voice 1 starts later and runs fast.
    inside.hitQueue.push (hit (piece::tom1, 127));
    render (engine, 640, 64);
    inside.hitQueue.push (hit (piece::snare, 127));
    render (engine, 320, 64);
    // With the two voices already sounding, 94 more make 96 and leave none free.
    for (int i = 0; i < 94; ++i)
        inside.hitQueue.push (hit (piece::tom2, 127));
    render (engine, 64, 64);
    ASSERT_EQ (engine.countBusyVoices(), 96);
    // Voice 0 has run for 640 + 320 + 64 = 1024 output frames, which is 256 source frames or 10.7
    // ms of its sample.
    EXPECT_NEAR (engine.getVoice (0).position / 24000.0, 1024 * 0.5 / 48000.0, 1.0e-12);
    // Voice 1 has run for only 384 output frames, but these cover 1536 source frames or 16 ms, the
    // longest time of all. It is the one to go, although voice 0 began earlier.
    EXPECT_NEAR (engine.getVoice (1).position / 96000.0, 384 * 2.0 / 48000.0, 1.0e-12);

    inside.hitQueue.push (hit (piece::tom3, 127));
    render (engine, 64, 64);
    EXPECT_EQ (engine.countBusyVoices(), 96);
    EXPECT_EQ (engine.getVoice (0).slot, piece::tom1);
    EXPECT_EQ (engine.getVoice (1).slot, piece::tom3);
    // The stolen voice restarts at 0 and has played one block at one source frame per output
    // frame.
    EXPECT_NEAR (engine.getVoice (1).position, 64.0, 1.0e-12);
    for (int i = 2; i < AudioEngine::numVoices; ++i)
        ASSERT_EQ (engine.getVoice (i).slot, piece::tom2) << "voice " << i;
}

TEST (AudioEngine, StealingAmongEqualTimesTakesTheLowestIndex)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (rate48k, 64);
    // All hits start in the same block, so after it every voice stands at the same position and
    // only the index can decide.
    for (int i = 0; i < AudioEngine::numVoices; ++i)
        inside.hitQueue.push (hit (piece::crash1, 127));
    render (engine, 64, 64);
    ASSERT_EQ (engine.countBusyVoices(), 96);

    // Both hits fall into one block, so the second choice must already see voice 0 back at its
    // start while the others are 64 frames in.
    inside.hitQueue.push (hit (piece::kick, 127));
    inside.hitQueue.push (hit (piece::snare, 127));
    render (engine, 1, 1);
    // The kick takes voice 0; the snare then steals the oldest crash, voice 1, not the new kick.
    EXPECT_EQ (engine.getVoice (0).slot, piece::kick);
    EXPECT_EQ (engine.getVoice (1).slot, piece::snare);
    EXPECT_EQ (engine.getVoice (2).slot, piece::crash1);
}

//==============================================================================
namespace
{
/** An independent rendering of the synthetic sounds as documented, for comparison. */
std::array<std::vector<float>, slot::count> referenceSyntheticSounds (double rate)
{
    // The length d is in seconds. With tone set, f is the pitch in Hz and w the weight of the
    // noise; otherwise k is the decay rate of a noise sound. A negative f marks the one sound with
    // a falling pitch.
    struct Row
    {
        double d;
        bool tone;
        double k, f, w;
    };
    const Row rows[slot::count] = { { 1.2, false, 5, 0, 0 },      { 1.2, false, 5, 0, 0 },
                                    { 0.18, false, 30, 0, 0 },    { 1.2, false, 5, 0, 0 },
                                    { 0.45, true, 0, 155, 0.13 }, { 0.45, true, 0, 120, 0.13 },
                                    { 0.45, true, 0, 180, 0.5 },  { 0.45, true, 0, 85, 0.13 },
                                    { 0.45, true, 0, -1, 0.13 },  { 0.18, false, 30, 0, 0 },
                                    { 1.35, false, 4.8, 0, 0 },   { 0.55, false, 12, 0, 0 } };
    const double pi = 3.14159265358979323846;
    // One generator runs through all slots in order, so the noise of a slot depends on the lengths
    // of those before it. Reordering the rows or seeding per slot would change the sounds.
    juce::Random random (12345);
    std::array<std::vector<float>, slot::count> sounds;
    for (int s = 0; s < slot::count; ++s)
    {
        const auto& row = rows[s];
        const int length = (int) std::floor (row.d * rate);
        double phase = 0.0, previous = 0.0;
        for (int j = 0; j < length; ++j)
        {
            const double t = j / rate;
            const double n = 2.0 * random.nextFloat() - 1.0;
            // The difference between neighbouring noise values weakens low frequencies and leaves
            // a bright hiss. The previous value starts at 0 for each slot.
            const double dn = n - previous;
            previous = n;
            // Falls from 155 Hz at the start toward 55 Hz; after 1 / 55 s, about 18 ms, it is at
            // 92 Hz.
            const double f = row.f < 0 ? 100.0 * std::exp (-55.0 * t) + 55.0 : row.f;
            // The phase is summed because the frequency changes; sin(2 pi f t) with a moving f
            // would give the wrong pitch.
            phase += 2.0 * pi * f / rate;
            const double v = row.tone
                                 ? 0.65 * std::exp (-14.0 * t) * std::sin (phase) + std::exp (-35.0 * t) * row.w * n
                                 : std::exp (-row.k * t) * (0.1 * std::sin (2.0 * pi * 3173.0 * t) + 0.24 * dn);
            // Fades in over 8 frames (frame 0 gives 0, frame 4 gives half) and out over the last
            // 10 ms (half is left 5 ms before the end), which avoids clicks at both ends.
            sounds[(size_t) s].push_back (
                (float) (v * std::min (j * 0.125, 1.0) * std::min ((row.d - t) * 100.0, 1.0)));
        }
    }
    return sounds;
}
} // namespace

TEST (AudioEngine, SyntheticSoundsAsDocumented)
{
    struct RateCase
    {
        double rate;
        std::array<int, slot::count> lengths;
    };
    // Each length is the duration times the rate: 0.18 s at 44.1 kHz gives 7938 frames.
    const RateCase cases[] = {
        { 48000.0, { 57600, 57600, 8640, 57600, 21600, 21600, 21600, 21600, 21600, 8640, 64800, 26400 } },
        { 44100.0, { 52920, 52920, 7938, 52920, 19845, 19845, 19845, 19845, 19845, 7938, 59535, 24255 } },
        { 96000.0, { 115200, 115200, 17280, 115200, 43200, 43200, 43200, 43200, 43200, 17280, 129600, 52800 } },
    };

    AudioEngine engine;
    for (int s = 0; s < slot::count; ++s)
        EXPECT_TRUE (engine.getSyntheticSound (s).empty()); // nothing before the first start

    // One engine restarted at each rate in turn: each start regenerates at its rate.
    for (const auto& c : cases)
    {
        engine.prepareToRender (c.rate, 256);
        const auto reference = referenceSyntheticSounds (c.rate);
        for (int s = 0; s < slot::count; ++s)
        {
            const auto& sound = engine.getSyntheticSound (s);
            // A wrong length ends the test here, before the loop below could index past the end of
            // the reference.
            ASSERT_EQ ((int) sound.size(), c.lengths[(size_t) s]) << "slot " << s << " at " << c.rate;
            EXPECT_EQ (sound.front(), 0.0f);
            float worst = 0.0f;
            for (size_t j = 0; j < sound.size(); ++j)
                worst = std::max (worst, std::abs (sound[j] - reference[(size_t) s][j]));
            // A small tolerance rather than equality, since the two calculations may round
            // differently.
            EXPECT_LT (worst, 1.0e-5f) << "slot " << s << " at " << c.rate;
        }
    }
}

TEST (AudioEngine, SyntheticSoundsAreIdenticalAtEveryStart)
{
    AudioEngine a, b;
    a.prepareToRender (48000.0, 256);
    // A copy, because the next start regenerates the engine's own sounds.
    const auto first = a.getSyntheticSound (piece::snare);
    const auto firstOpen = a.getSyntheticSound (slot::openHiHat);
    // The detour over another rate and other block sizes must leave no trace in the result.
    a.prepareToRender (44100.0, 256);
    a.prepareToRender (48000.0, 128);
    b.prepareToRender (48000.0, 64);
    EXPECT_EQ (a.getSyntheticSound (piece::snare), first);
    EXPECT_EQ (b.getSyntheticSound (piece::snare), first);
    EXPECT_EQ (a.getSyntheticSound (slot::openHiHat), firstOpen);
    // Makes sure the equalities above are not met by sounds that are all alike.
    EXPECT_NE (a.getSyntheticSound (piece::snare), a.getSyntheticSound (piece::tom1));
}

TEST (AudioEngine, OnlyTheSlotsWithoutASampleHaveSyntheticSounds)
{
    // The snare's and the open hi-hat's built-in sounds are never played with this bank
    // (its soft snare layer alone has a sample); the other slots get the same sounds as with
    // no kit at all, and a later swap to a bank without them brings theirs back.
    AudioEngine reference, engine;
    reference.prepareToRender (44100.0, 64);
    SampleBank bank;
    // One sample in one layer is enough for the slot to lose its built-in sound.
    bank.lists[(size_t) piece::snare][(size_t) layer::soft].push_back (makeConstantSample (100, 44100.0, 0.5f));
    bank.lists[(size_t) slot::openHiHat][(size_t) layer::hard].push_back (makeConstantSample (100, 44100.0, 0.5f));
    engine.swapSampleBank (bank);
    engine.prepareToRender (44100.0, 64);
    // All noise comes from one random sequence, so later slots match the reference only if the two
    // left-out slots still use up their share of it.
    for (int s = 0; s < slot::count; ++s)
    {
        if (s == piece::snare || s == slot::openHiHat)
            EXPECT_TRUE (engine.getSyntheticSound (s).empty()) << "slot " << s;
        else
            EXPECT_EQ (engine.getSyntheticSound (s), reference.getSyntheticSound (s)) << "slot " << s;
    }

    SampleBank empty;
    // No new start follows, so the swap itself must generate the missing sounds, at the 44.1 kHz
    // set before.
    engine.swapSampleBank (empty);
    for (int s = 0; s < slot::count; ++s)
        EXPECT_EQ (engine.getSyntheticSound (s), reference.getSyntheticSound (s)) << "slot " << s;
}

TEST (AudioEngine, DeviceStartAndBankSwapCutVoices)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (rate48k, 64);
    inside.hitQueue.push (hit (piece::crash1, 127));
    inside.hitQueue.push (hit (piece::kick, 127));
    render (engine, 64, 64);
    EXPECT_EQ (engine.countBusyVoices(), 2);
    EXPECT_EQ (inside.lastLayer[piece::kick].load(), -2);

    SampleBank bank;
    bank.lists[piece::kick][layer::soft].push_back (makeConstantSample (10, rate48k, 0.1f));
    engine.swapSampleBank (bank);
    // Playing voices may refer to data of the bank being taken out, so the swap ends them all.
    EXPECT_EQ (engine.countBusyVoices(), 0);
    // The swap also puts the displayed state back to "no hit yet", here and for the hi-hat
    // opening.
    EXPECT_EQ (inside.lastLayer[piece::kick].load(), -1);
    EXPECT_EQ (inside.hiHatOpenPercent.load(), -1);
    // The banks are exchanged by reference: the engine now holds the one sample, and the caller's
    // variable receives the engine's former bank.
    EXPECT_EQ (engine.getSampleBank().totalSamples(), 1);
    EXPECT_EQ (bank.totalSamples(), 0); // the caller holds the old bank

    inside.hitQueue.push (hit (piece::kick, 127));
    render (engine, 64, 64);
    EXPECT_EQ (inside.lastLayer[piece::kick].load(), layer::soft); // the only layer, by fallback
    engine.prepareToRender (rate48k, 64);
    EXPECT_EQ (engine.countBusyVoices(), 0);
}

TEST (AudioEngine, OutputIsClippedAndWrittenToEveryChannelPair)
{
    AudioEngine engine;
    SampleBank bank;
    giveEveryLayer (bank, piece::kick, makeConstantSample (48000, rate48k, 1.0f));
    engine.swapSampleBank (bank);
    EngineTestAccess (engine).masterVolume = 1.0f;
    engine.prepareToRender (rate48k, 512);
    // Eight full-level voices add up to far more than the output limit.
    for (int i = 0; i < 8; ++i)
        EngineTestAccess (engine).hitQueue.push (hit (piece::kick, 127));

    // The value 7 lies outside the possible output, so a frame that was not written would stand
    // out.
    std::vector<float> c0 (600, 7.0f), c1 (600, 7.0f), c3 (600, 7.0f);
    // A device may pass null for a channel that is switched off; its partner in the pair must
    // still be written.
    float* outputs[4] = { c0.data(), c1.data(), nullptr, c3.data() };
    engine.renderBlock (outputs, 4, 600); // longer than one internal pass
    // After 600 frames each ramp is at 1 - exp(-2.5) = 0.918, so the sum is about 8 * 0.918 *
    // 0.918 = 6.7 and is cut to 0.95.
    EXPECT_FLOAT_EQ (c0[599], 0.95f);
    EXPECT_EQ (c0, c1);
    EXPECT_EQ (c0, c3);
    for (float v : c0)
        ASSERT_LE (std::abs (v), 0.95f);
}
