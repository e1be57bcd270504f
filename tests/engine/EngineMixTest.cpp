#include "engine/AudioEngine.h"
#include "support/AllocationCounter.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace enginetest;

namespace
{
constexpr double fs = 48000.0;

void giveEveryMixLayer (SampleBank& bank, int soundSlot, const SampleEntry& s)
{
    for (auto& list : bank.lists[(size_t) soundSlot])
        list.push_back (s);
}

/** Decaying noise, the rough shape of a drum sample. */
SampleEntry makeDrum (int numFrames, float level, unsigned seed, double decaySeconds)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    return makeSample (numFrames, fs,
                       [&] (int k)
                       { return level * noise (rng) * (float) std::exp (-(double) k / (decaySeconds * fs)); });
}

SampleBank makeLoudKit()
{
    SampleBank bank;
    for (int s = 0; s < slot::count; ++s)
        giveEveryMixLayer (bank, s,
                        makeDrum (s == 0 || s == 1 || s == 3 || s == 10 ? 96000 : 24000, 0.9f, (unsigned) (s + 1),
                                  s == 8 ? 0.2 : 0.5));
    return bank;
}

/** Every strip with all three bands boosted or cut, the compressor working hard and a
    reverb send; the limiter on and the master volume at full. */
void engageAllEffects (AudioEngine& engine)
{
    EngineTestAccess inside (engine);
    for (int p = 0; p < piece::count; ++p)
    {
        auto& c = inside.channels[(size_t) p];
        c.low = p % 2 == 0 ? 12.0f : -12.0f;
        c.mid = p % 3 == 0 ? -9.0f : 9.0f;
        c.high = 12.0f;
        c.lowHz = 60.0f + 40.0f * (float) p;
        c.midHz = 400.0f + 500.0f * (float) p;
        c.highHz = 6000.0f + 1000.0f * (float) p;
        c.compress = true;
        c.threshold = -30.0f;
        c.ratio = 6.0f;
        c.reverb = 0.4f + 0.05f * (float) p;
        c.gain = 1.5f;
        c.pan = -0.8f + 0.16f * (float) p;
    }
    inside.limiter = true;
    inside.masterVolume = 1.0f;
}

/** Kick, snare, hi-hat with the pedal moving, and a crash on every bar, at 140 bpm
    sixteenths; queued one block at a time. */
Stereo renderGroove (AudioEngine& engine, double seconds, int blockSize)
{
    EngineTestAccess inside (engine);
    const int total = (int) (seconds * fs);
    const int sixteenth = (int) (fs * 60.0 / 140.0 / 4.0);
    Stereo out;
    out.left.resize ((size_t) total);
    out.right.resize ((size_t) total);

    int step = 0;
    for (int done = 0; done < total; done += blockSize)
    {
        if (done / sixteenth >= step)
        {
            const int vel = 60 + (step * 37) % 68;
            HitEvent hh = hit (piece::hihat, vel);
            hh.pedal = (step * 23) % 128;
            inside.hitQueue.push (hh);
            if (step % 4 == 0)
                inside.hitQueue.push (hit (piece::kick, 127));
            if (step % 8 == 4)
                inside.hitQueue.push (hit (piece::snare, 120));
            if (step % 16 == 0)
                inside.hitQueue.push (hit (step % 32 == 0 ? piece::crash1 : piece::crash2, 127));
            if (step % 16 == 14)
                inside.hitQueue.push (hit (piece::tom1 + (step / 16) % 2, 110));
            if (step % 6 == 3)
            {
                HitEvent move;
                move.piece = piece::pedalMovement;
                move.velocity = (step * 41) % 128;
                inside.hitQueue.push (move);
            }
            ++step;
        }
        const int n = std::min (blockSize, total - done);
        float* channels[2] = { out.left.data() + done, out.right.data() + done };
        engine.renderBlock (channels, 2, n);
    }
    return out;
}

bool isClean (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::abs (x) >= 1.17549435e-38f);
}

const Voice* findVoice (const AudioEngine& engine, int soundSlot)
{
    for (int i = 0; i < AudioEngine::numVoices; ++i)
        if (engine.getVoice (i).slot == soundSlot)
            return &engine.getVoice (i);
    return nullptr;
}

int countVoices (const AudioEngine& engine, int soundSlot)
{
    int n = 0;
    for (int i = 0; i < AudioEngine::numVoices; ++i)
        n += engine.getVoice (i).slot == soundSlot ? 1 : 0;
    return n;
}
} // namespace

TEST (EngineMix, GrooveWithEveryEffectStaysFiniteAndBelowTheCeiling)
{
    for (bool limiterOn : { true, false })
    {
        AudioEngine engine;
        EngineTestAccess inside (engine);
        auto bank = makeLoudKit();
        engine.swapSampleBank (bank);
        inside.hiHatCC4 = true;
        engine.prepareToRender (fs, 64);
        engageAllEffects (engine);
        inside.limiter = limiterOn;

        const auto out = renderGroove (engine, 6.0, 64);
        float peak = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_TRUE (isClean (out.left[i]) && isClean (out.right[i])) << "frame " << i;
            peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
        }
        EXPECT_LE (peak, 0.95f);
        EXPECT_GT (peak, 0.5f);               // loud enough that the limiter and clip had work
        for (int p : { 0, 1, 2, 4, 5, 6, 8 }) // the pieces the groove plays
            EXPECT_GT (inside.channels[(size_t) p].meter.load(), 0.0f) << p;
        EXPECT_EQ (inside.channels[piece::ride].meter.load(), 0.0f);

        // The tail never holds denormals (the block runs with flush-to-zero) ...
        const auto tail = render (engine, (int) (20 * fs), 512);
        for (size_t i = 0; i < tail.left.size(); ++i)
            ASSERT_TRUE (isClean (tail.left[i]) && isClean (tail.right[i])) << "tail frame " << i;
        // ... and dies away to the reverb's floor: the framework's reverb rounds its comb
        // states to steps of about 7e-9 against denormals, which leaves a faint residue
        // (near -110 dBFS) instead of exact silence.
        float residue = 0.0f;
        for (size_t i = tail.left.size() - (size_t) fs; i < tail.left.size(); ++i)
            residue = std::max ({ residue, std::abs (tail.left[i]), std::abs (tail.right[i]) });
        EXPECT_LT (residue, 1e-5f);
    }
}

TEST (EngineMix, ReverbReturnCarriesOnlyTheSentPieceAndNoDrySignal)
{
    auto renderHit = [] (int pieceId, float snareSend)
    {
        AudioEngine engine;
        SampleBank bank;
        giveEveryMixLayer (bank, piece::snare, makeDrum (400, 0.5f, 5, 1.0));
        giveEveryMixLayer (bank, piece::kick, makeDrum (400, 0.5f, 9, 1.0));
        engine.swapSampleBank (bank);
        engine.prepareToRender (fs, 64);
        EngineTestAccess (engine).channels[piece::snare].reverb = snareSend;
        render (engine, 4800, 64); // settle the fades
        EngineTestAccess (engine).hitQueue.push (hit (pieceId, 127));
        return render (engine, 48000, 64);
    };

    const auto dry = renderHit (piece::snare, 0.0f);
    const auto wet = renderHit (piece::snare, 1.0f);
    // Until the reverb's shortest delay has passed, the send changes nothing: the return
    // holds no dry part.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (wet.left[(size_t) i], dry.left[(size_t) i]) << i;
    float tail = 0.0f;
    for (size_t i = 400; i < wet.left.size(); ++i)
    {
        EXPECT_EQ (dry.left[i], 0.0f);
        tail = std::max (tail, std::abs (wet.left[i]));
    }
    EXPECT_GT (tail, 1e-3f);

    // A piece without a send leaves no tail even when another piece sends fully.
    const auto kick = renderHit (piece::kick, 1.0f);
    for (size_t i = 400; i < kick.left.size(); ++i)
        ASSERT_EQ (kick.left[i], 0.0f) << i;
}

TEST (EngineMix, BypassPlaysAtNaturalPitchAndSoloSilencesTheOthers)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    SampleBank bank;
    giveEveryMixLayer (bank, piece::tom1, makeConstantSample (2001, fs, 0.25f));
    giveEveryMixLayer (bank, piece::kick, makeConstantSample (2001, fs, 0.25f));
    engine.swapSampleBank (bank);
    engine.prepareToRender (fs, 64);
    inside.channels[piece::tom1].pitch = 12.0f;

    auto soundingFrames = [] (const Stereo& s)
    {
        int n = 0;
        for (float x : s.left)
            n += x != 0.0f ? 1 : 0;
        return n;
    };

    inside.hitQueue.push (hit (piece::tom1, 127));
    EXPECT_EQ (soundingFrames (render (engine, 4096, 64)), 1000); // an octave up: half the length

    inside.channels[piece::tom1].bypass = true;
    inside.hitQueue.push (hit (piece::tom1, 127));
    EXPECT_EQ (soundingFrames (render (engine, 4096, 64)), 2000);

    // Solo elsewhere: the kick only fades out with the 5 ms gain smoothing.
    inside.channels[piece::tom1].solo = true;
    inside.hitQueue.push (hit (piece::kick, 127));
    const auto kick = render (engine, 4096, 64);
    EXPECT_GT (kick.left[0], 0.0f);
    EXPECT_LT (std::abs (kick.left[1200]), 0.01f * kick.left[0]);
}

TEST (EngineMix, MetersFollowTheirPieceOnly)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    SampleBank bank;
    giveEveryMixLayer (bank, piece::snare, makeConstantSample (4800, fs, 0.5f));
    engine.swapSampleBank (bank);
    engine.prepareToRender (fs, 64);
    render (engine, 4800, 64);
    inside.hitQueue.push (hit (piece::snare, 127));
    render (engine, 2400, 64);

    EXPECT_NEAR (inside.channels[piece::snare].meter.load(), 0.5f, 1e-3f);
    for (int p = 0; p < piece::count; ++p)
        EXPECT_EQ (inside.channels[(size_t) p].meter.load() == 0.0f, p != piece::snare) << p;

    render (engine, 2400 + 12000, 64); // past the end, then a quarter second
    EXPECT_NEAR (inside.channels[piece::snare].meter.load(), 0.5f * std::exp (-1.0f), 0.01f);
}

TEST (EngineHiHat, WithoutThePedalNote46RingsOpenAndOtherNotesChoke)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (fs, 64);

    HitEvent open = hit (piece::hihat, 100);
    open.note = 46;
    inside.hitQueue.push (open);
    render (engine, 64, 64);
    const Voice* v = findVoice (engine, slot::openHiHat);
    ASSERT_NE (v, nullptr);
    EXPECT_EQ (v->fadeFactor, 1.0f);
    EXPECT_EQ (countVoices (engine, 2), 0);
    EXPECT_EQ (inside.hiHatOpenPercent.load(), 100);

    HitEvent closed = hit (piece::hihat, 100);
    closed.note = 42;
    inside.hitQueue.push (closed);
    render (engine, 64, 64);
    EXPECT_EQ (countVoices (engine, 2), 1);
    EXPECT_EQ (inside.hiHatOpenPercent.load(), 0);
    render (engine, (int) (0.018 * fs) - 64 - 16, 16);
    EXPECT_EQ (countVoices (engine, slot::openHiHat), 1); // fading...
    render (engine, 64, 16);
    EXPECT_EQ (countVoices (engine, slot::openHiHat), 0); // ... gone after 18 ms
}

TEST (EngineHiHat, PedalHalfWayBlendsTwoVoices)
{
    for (bool half : { true, false })
    {
        AudioEngine engine;
        EngineTestAccess inside (engine);
        SampleBank bank;
        for (int s : { 2, slot::openHiHat, slot::halfOpenHiHat })
            if (s != slot::halfOpenHiHat || half)
                giveEveryMixLayer (bank, s, makeConstantSample (48000, fs, 0.5f));
        engine.swapSampleBank (bank);
        inside.hiHatCC4 = true;
        engine.prepareToRender (fs, 64);

        HitEvent e = hit (piece::hihat, 127);
        e.pedal = 64;
        inside.hitQueue.push (e);
        render (engine, 64, 64);

        EXPECT_EQ (inside.hiHatOpenPercent.load(), 50);
        const Voice* closed = findVoice (engine, 2);
        const Voice* second = findVoice (engine, half ? slot::halfOpenHiHat : slot::openHiHat);
        ASSERT_NE (closed, nullptr);
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (engine.countBusyVoices(), 2);
        if (half)
        {
            EXPECT_GT (second->gain, 0.999f);
            EXPECT_LT (closed->gain, 0.001f);
            EXPECT_EQ (second->fadeFactor, 1.0f); // the half-open sound rings its length
        }
        else
        {
            EXPECT_NEAR (second->gain, 0.4932f, 1e-3f);
            EXPECT_NEAR (closed->gain, 0.5068f, 1e-3f);
            EXPECT_NEAR (std::pow ((double) second->fadeFactor, 0.3532 * fs), 0.001, 1e-4);
        }
    }
}

TEST (EngineHiHat, PedalMovesChokeButNeverReopen)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    inside.hiHatCC4 = true;
    engine.prepareToRender (fs, 64);

    HitEvent e = hit (piece::hihat, 100);
    e.pedal = 40; // part open
    inside.hitQueue.push (e);
    render (engine, 64, 64);
    const Voice* v = findVoice (engine, slot::openHiHat);
    ASSERT_NE (v, nullptr);
    const float ringing = v->fadeFactor;

    HitEvent move;
    move.piece = piece::pedalMovement;
    move.velocity = 0; // fully open
    inside.hitQueue.push (move);
    render (engine, 64, 64);
    EXPECT_EQ (v->fadeFactor, ringing);

    move.velocity = 43; // closing by less than 0.035
    inside.hitQueue.push (move);
    render (engine, 64, 64);
    EXPECT_EQ (v->fadeFactor, ringing);

    inside.hiHatCC4 = false; // movements are ignored while the switch is off
    move.velocity = 127;
    inside.hitQueue.push (move);
    render (engine, 64, 64);
    EXPECT_EQ (v->fadeFactor, ringing);

    inside.hiHatCC4 = true;
    inside.hitQueue.push (move);
    render (engine, 64, 64);
    EXPECT_LT (v->fadeFactor, ringing);
}

TEST (EngineHiHat, PedalHitWhileOpenRingsChokesAndSounds)
{
    AudioEngine engine;
    engine.prepareToRender (fs, 64);
    HitEvent open = hit (piece::hihat, 100);
    open.note = 46;
    EngineTestAccess (engine).hitQueue.push (open);
    render (engine, 4800, 64);
    ASSERT_EQ (countVoices (engine, slot::openHiHat), 1);

    EngineTestAccess (engine).hitQueue.push (hit (piece::pedal, 90));
    render (engine, 64, 64);
    EXPECT_EQ (countVoices (engine, piece::pedal), 1);
    EXPECT_NEAR (std::pow ((double) findVoice (engine, slot::openHiHat)->fadeFactor, 0.018 * fs), 0.001, 1e-4);
    render (engine, (int) (0.018 * fs), 64);
    EXPECT_EQ (countVoices (engine, slot::openHiHat), 0);
    EXPECT_EQ (countVoices (engine, piece::pedal), 1);
}

TEST (EngineCrash, OverlapOffCutsTheFirstHit)
{
    for (bool overlap : { true, false })
    {
        AudioEngine engine;
        EngineTestAccess inside (engine);
        engine.prepareToRender (fs, 64);
        inside.cymbals[0].cyOverlap = overlap;
        inside.hitQueue.push (hit (piece::crash1, 100));
        render (engine, 4800, 64);
        inside.hitQueue.push (hit (piece::crash2, 100));
        inside.hitQueue.push (hit (piece::crash1, 50));
        render (engine, 64, 64);
        EXPECT_EQ (countVoices (engine, piece::crash1), overlap ? 2 : 1);
        EXPECT_EQ (countVoices (engine, piece::crash2), 1);
        EXPECT_EQ (inside.cymbals[0].hitCount.load(), 2);
        EXPECT_EQ (inside.cymbals[0].lastVelocity.load(), 50);
        EXPECT_EQ (inside.cymbals[1].hitCount.load(), 1);
    }
}

TEST (EngineCrash, AttackAndSustainShapeEachHitFiveToOne)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    SampleBank bank;
    giveEveryMixLayer (bank, piece::crash2, makeConstantSample (48000, fs, 0.5f));
    engine.swapSampleBank (bank);
    engine.prepareToRender (fs, 64);
    inside.cymbals[1].cyAttack = 1.5f;
    inside.cymbals[1].cySustain = 0.3f;
    render (engine, 9600, 64); // master and strip gains settled

    inside.hitQueue.push (hit (piece::crash2, 127));
    const auto out = render (engine, 9600, 64);
    const float start = out.left[0];
    EXPECT_GT (start, 0.0f);
    // Frame j has read j + 1 frames: sustain from frame 0.08 fs - 1 on.
    EXPECT_NEAR (start / out.left[(size_t) (0.08 * fs)], 5.0f * (1.0f - 1.0f / 3840.0f), 1e-3f);
    EXPECT_FLOAT_EQ (out.left[(size_t) (0.08 * fs)], out.left[9000]);
}

TEST (EngineCrash, AGrabStopsTheRingingCymbalWithoutAClick)
{
    // The grabbed piece (crash 1 or the ride) panned left, crash 2 right, both ringing a
    // 200 Hz tone; a choke 0.5 s after the hits, then a new hit on the grabbed piece.
    const auto tone = [] (double hz)
    {
        return makeSample (96000, fs, [hz] (int k)
                           { return 0.6f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * k / fs); });
    };
    // A ramp to -60 dB over about 10 ms lowers the level by at most 1.5 % a frame at 48 kHz;
    // a cut shorter than about 7 ms would step further.
    const float rampStep = 0.015f;

    for (const PieceId grabbed : { piece::crash1, piece::ride })
        for (const bool chokeOn : { true, false })
        {
            const auto name = juce::String (pieceInternalName (grabbed)) + (chokeOn ? "" : ", switch off");
            AudioEngine engine;
            EngineTestAccess inside (engine);
            SampleBank bank;
            giveEveryMixLayer (bank, grabbed, tone (200.0));
            giveEveryMixLayer (bank, piece::crash2, tone (200.0));
            engine.swapSampleBank (bank);
            engine.prepareToRender (fs, 64);
            inside.cymbalChoke = chokeOn;
            inside.masterVolume = 1.0f;
            inside.channels[(size_t) grabbed].pan = -1.0f;
            inside.channels[piece::crash2].pan = 1.0f;
            render (engine, 9600, 64); // gains settled

            inside.hitQueue.push (hit (grabbed, 110));
            inside.hitQueue.push (hit (piece::crash2, 110));
            // 0.5 s and a quarter period: the grab comes near a crest of the tone.
            const auto before = render (engine, 24060, 64);
            float peak = 0.0f, largestStep = 0.0f;
            for (size_t i = 1; i < before.left.size(); ++i)
            {
                peak = std::max (peak, std::abs (before.left[i]));
                if (i > (size_t) (0.1 * fs)) // past the attack
                    largestStep = std::max (largestStep, std::abs (before.left[i] - before.left[i - 1]));
            }
            ASSERT_GT (peak, 0.1f) << name;

            HitEvent grab = hit (grabbed, 127);
            grab.choke = true;
            inside.hitQueue.push (grab);
            const auto after = render (engine, 4800, 64);

            const size_t within = (size_t) (0.015 * fs);
            float tail = 0.0f, afterStep = std::abs (after.left[0] - before.left.back()), otherTail = 0.0f;
            for (size_t i = 0; i < after.left.size(); ++i)
            {
                if (i >= within)
                    tail = std::max (tail, std::abs (after.left[i]));
                if (i > 0)
                    afterStep = std::max (afterStep, std::abs (after.left[i] - after.left[i - 1]));
                otherTail = std::max (otherTail, std::abs (after.right[i]));
            }
            EXPECT_GT (otherTail, 0.5f * peak) << name << ": crash 2 rings on";
            if (! chokeOn)
            {
                EXPECT_GT (tail, 0.5f * peak) << name << ": the grab is ignored";
                continue;
            }
            EXPECT_LT (tail, 0.001f * peak) << name << ": -60 dB within 15 ms";
            EXPECT_LE (afterStep, largestStep + rampStep * peak * 1.01f) << name << ": no click";

            // A hit after the grab rings as usual.
            inside.hitQueue.push (hit (grabbed, 110));
            const auto again = render (engine, 24000, 64);
            float againPeak = 0.0f, againEnd = 0.0f;
            for (size_t i = 0; i < again.left.size(); ++i)
            {
                againPeak = std::max (againPeak, std::abs (again.left[i]));
                if (i + 480 >= again.left.size())
                    againEnd = std::max (againEnd, std::abs (again.left[i]));
            }
            EXPECT_FLOAT_EQ (againPeak, peak) << name;
            EXPECT_GT (againEnd, 0.5f * peak) << name;
        }
}

TEST (EngineCrash, HardThreshold127LeavesTheHardLayerToVelocity127)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    SampleBank bank;
    for (int l = 0; l < layer::count; ++l)
        bank.lists[piece::crash1][(size_t) l].push_back (makeConstantSample (1000, fs, 0.1f * (float) (l + 1)));
    engine.swapSampleBank (bank);
    engine.prepareToRender (fs, 64);

    struct Case
    {
        int hard, velocity, layerPlayed;
    };
    const Case cases[] = { { 127, 126, layer::medium },
                           { 127, 127, layer::hard },
                           { 75, 75, layer::hard },
                           { 75, 74, layer::medium },
                           { 127, 42, layer::soft } };
    for (const auto& c : cases)
    {
        inside.cymbals[0].cyHard = c.hard;
        inside.hitQueue.push (hit (piece::crash1, c.velocity));
        render (engine, 64, 64);
        EXPECT_EQ (inside.lastLayer[piece::crash1].load(), c.layerPlayed)
            << c.hard << " " << c.velocity;
    }
}

TEST (EngineMix, EffectsNeitherAllocateNorLockInTheCallback)
{
    // Without the allocation and lock hooks (the sanitizer builds bring their own) the
    // counts stay 0; the scenario still runs its threads, for the thread sanitizer.

    AudioEngine engine;
    EngineTestAccess inside (engine);
    auto bank = makeLoudKit();
    engine.swapSampleBank (bank);
    inside.hiHatCC4 = true;
    engine.prepareToRender (fs, 64);
    engageAllEffects (engine);
    inside.cymbals[0].cyOverlap = false;
    renderGroove (engine, 1.0, 64); // voices busy, reverb full

    std::vector<float> left (512), right (512);
    float* outputs[2] = { left.data(), right.data() };
    long allocations = 0, locks = 0;
    for (int block = 0; block < 1500; ++block)
    {
        // Parameters move while blocks run: new designs, bypass and compressor switching,
        // solo, the limiter, the crash response.
        auto& c = inside.channels[(size_t) (block % piece::count)];
        c.low = (float) (block % 25) - 12.0f;
        c.midHz = 200.0f + (float) (block * 37 % 5800);
        c.bypass = block % 11 == 0;
        c.compress = block % 13 != 0;
        c.solo = block % 97 == 0;
        inside.limiter = block % 50 != 0;
        inside.cymbals[1].cyAttack = 0.5f + (float) (block % 10) * 0.1f;

        HitEvent e = hit (block % piece::count, 1 + block % 127);
        if (e.piece == piece::hihat)
            e.pedal = block % 128;
        inside.hitQueue.push (e);
        if (block % 3 == 0)
        {
            HitEvent move;
            move.piece = piece::pedalMovement;
            move.velocity = block % 128;
            inside.hitQueue.push (move);
        }

        const int frames = block % 17 == 0 ? 512 : 64;
        testsupport::ScopedRealtimeCheck check;
        engine.renderBlock (outputs, 2, frames);
        check.disarm();
        allocations += check.allocations();
        locks += check.locks();
    }
    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

namespace
{
/** Two engines with the same kit: the engine as it runs, and one that runs every equaliser
    and the reverb in every block (the reference its shortcuts must match). */
struct ShortcutPair
{
    AudioEngine fast, reference;

    explicit ShortcutPair (int blockSize)
    {
        for (auto* e : { &fast, &reference })
        {
            auto bank = makeLoudKit();
            e->swapSampleBank (bank);
            EngineTestAccess (*e).hiHatCC4 = true;
            EngineOptions options;
            options.runEveryStage = e == &reference;
            e->prepareToRender (fs, blockSize, options);
        }
    }

    template <typename Change> void change (Change&& f)
    {
        f (fast);
        f (reference);
    }
};

void expectSameSamples (const Stereo& a, const Stereo& b, const char* what)
{
    ASSERT_EQ (a.left.size(), b.left.size());
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        ASSERT_EQ (a.left[i], b.left[i]) << what << ", frame " << i;
        ASSERT_EQ (a.right[i], b.right[i]) << what << ", frame " << i;
    }
}

float mixPeakOf (const Stereo& s, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < s.left.size(); ++i)
        peak = std::max ({ peak, std::abs (s.left[i]), std::abs (s.right[i]) });
    return peak;
}
} // namespace

TEST (EngineMix, SkippedStagesLeaveTheGrooveBitIdentical)
{
    // Mixer set-ups where equalisers are transparent or the reverb gets no input, so that
    // the engine skips them; each must sound exactly as with every stage running.
    struct Case
    {
        const char* name;
        std::function<void (AudioEngine&)> setUp;
    };
    const Case cases[] = {
        { "default mixer", [] (AudioEngine&) {} },
        { "pitch, pan, gains, one piece bypassed",
          [] (AudioEngine& e)
          {
              EngineTestAccess (e).channels[piece::snare].pitch = 3.0f;
              EngineTestAccess (e).channels[piece::kick].pan = -0.5f;
              EngineTestAccess (e).channels[piece::hihat].gain = 1.4f;
              EngineTestAccess (e).channels[piece::tom2].bypass = true;
              EngineTestAccess (e).masterVolume = 0.9f;
          } },
        { "equaliser and compressor on some pieces only",
          [] (AudioEngine& e)
          {
              EngineTestAccess (e).channels[piece::kick].low = 6.0f;
              EngineTestAccess (e).channels[piece::crash1].high = -4.0f;
              EngineTestAccess (e).channels[piece::snare].compress = true;
              EngineTestAccess (e).channels[piece::snare].threshold = -30.0f;
          } },
        { "a reverb send on a piece that never plays",
          [] (AudioEngine& e) { EngineTestAccess (e).channels[piece::ride].reverb = 0.8f; } },
        { "limiter off, a muted piece, a loud master",
          [] (AudioEngine& e)
          {
              EngineTestAccess (e).limiter = false;
              EngineTestAccess (e).channels[piece::kick].mute = true;
              EngineTestAccess (e).masterVolume = 1.0f;
          } },
        { "metronome clicking through a count-in",
          [] (AudioEngine& e)
          {
              EngineTestAccess (e).metronome.metroOn = true;
              EngineTestAccess (e).metronome.bpm = 150;
              EngineTestAccess (e).metronome.requestCountIn (1);
          } },
    };

    for (const auto& c : cases)
    {
        for (int blockSize : { 64, 300 })
        {
            ShortcutPair engines (blockSize);
            engines.change (c.setUp);
            const auto fast = renderGroove (engines.fast, 3.0, blockSize);
            const auto reference = renderGroove (engines.reference, 3.0, blockSize);
            EXPECT_GT (mixPeakOf (reference), 0.1f) << c.name;
            expectSameSamples (fast, reference, c.name);
            EXPECT_TRUE (engines.fast.isReverbAsleep()) << c.name;
        }
    }
}

TEST (EngineMix, StripsSleepThroughSilenceAndWakeWithTheSameSound)
{
    // Playing, then silence long enough for every strip, the gains and the limiter to come
    // to rest, then playing again: sleeping strips and the steady master stage must give the
    // samples of the engine that runs everything, and the strips must really sleep.
    for (const bool withEffects : { false, true })
    {
        ShortcutPair engines (64);
        engines.change (
            [withEffects] (AudioEngine& e)
            {
                EngineTestAccess (e).masterVolume = 1.0f;
                if (withEffects)
                {
                    EngineTestAccess (e).channels[piece::snare].low = 6.0f;
                    EngineTestAccess (e).channels[piece::snare].compress = true;
                    EngineTestAccess (e).channels[piece::kick].high = -3.0f;
                }
            });
        expectSameSamples (renderGroove (engines.fast, 1.0, 64), renderGroove (engines.reference, 1.0, 64), "playing");
        // A compressor's envelope falls by its 80 ms release until it underflows, about 7 s.
        const int silence = (int) ((withEffects ? 9 : 3) * fs);
        expectSameSamples (render (engines.fast, silence, 64), render (engines.reference, silence, 64), "ringing out");
        for (int p = 0; p < piece::count; ++p)
            EXPECT_TRUE (engines.fast.isStripAsleep (p)) << "piece " << p << (withEffects ? " with effects" : "");
        expectSameSamples (renderGroove (engines.fast, 1.0, 300), renderGroove (engines.reference, 1.0, 300),
                           "playing again");
        EXPECT_FALSE (engines.fast.isStripAsleep (piece::kick));
    }
}

TEST (EngineMix, VoicePathsGiveTheSameSamplesAndPositions)
{
    // The scaled copy at a step of 1 and every kernel table against the engine that
    // interpolates every frame with the scalar kernels: mono and stereo samples, steps below,
    // at and above 1 (sample rate against device rate, pitch), voices ending inside a pass.
    struct Case
    {
        double sampleRate;
        float pitch;
        bool mono;
    };
    const Case cases[] = { { 48000.0, 0.0f, true },  { 48000.0, 0.0f, false }, { 44100.0, 0.0f, true },
                           { 44100.0, 0.0f, false }, { 96000.0, 7.0f, false }, { 22050.0, -5.0f, true },
                           { 48000.0, 12.0f, true },  { 44100.0, 12.0f, false } };
    for (const auto& c : cases)
    {
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        SampleBank bank;
        for (int s = 0; s < slot::count; ++s)
        {
            auto entry = makeSample (3000 + 977 * s, c.sampleRate, [&] (int) { return noise (rng); });
            if (c.mono)
            {
                entry.mono = true;
                entry.right.clear();
            }
            giveEveryMixLayer (bank, s, entry);
        }

        // The reference: the scalar kernels and every frame through the interpolation.
        std::vector<EngineOptions> variants (1);
        variants[0].runEveryStage = true;
        variants[0].kernels = &dsp::scalarKernels();
        for (const auto* t : { &dsp::scalarKernels(), dsp::sse2Kernels(), dsp::avx2Kernels() })
            for (const bool everyStage : { false, true })
                if (t != nullptr && ! (t == variants[0].kernels && everyStage))
                    variants.push_back (EngineOptions { everyStage, t });

        std::vector<std::unique_ptr<AudioEngine>> engines;
        for (const auto& options : variants)
        {
            auto& e = *engines.emplace_back (std::make_unique<AudioEngine>());
            auto copy = bank;
            e.swapSampleBank (copy);
            e.prepareToRender (fs, 64, options);
            for (auto& ch : EngineTestAccess (e).channels)
                ch.pitch = c.pitch;
        }
        const auto caseName =
            juce::String (c.sampleRate) + " Hz, pitch " + juce::String (c.pitch) + (c.mono ? ", mono" : "");
        const auto expected = renderGroove (*engines[0], 1.5, 64);
        for (size_t v = 1; v < engines.size(); ++v)
        {
            const auto name = caseName + ", " + variants[v].kernels->name
                              + (variants[v].runEveryStage ? ", every stage" : ", shortcuts");
            expectSameSamples (renderGroove (*engines[v], 1.5, 64), expected, name.toRawUTF8());
            for (int i = 0; i < AudioEngine::numVoices; ++i)
            {
                ASSERT_EQ (engines[v]->getVoice (i).slot, engines[0]->getVoice (i).slot) << name << ", voice " << i;
                ASSERT_EQ (engines[v]->getVoice (i).position, engines[0]->getVoice (i).position)
                    << name << ", voice " << i;
            }
        }
    }
}

TEST (EngineMix, BandsBackAtZeroDecibelsAreSkippedAgainWithTheSameSound)
{
    // A band boosted and back at 0 dB leaves filter state that still rings out; the
    // equaliser may only be skipped once that has died away, and the sound stays the same.
    ShortcutPair engines (64);
    engines.change (
        [] (AudioEngine& e)
        {
            EngineTestAccess (e).channels[piece::kick].low = 9.0f;
            EngineTestAccess (e).channels[piece::snare].mid = -6.0f;
        });
    expectSameSamples (renderGroove (engines.fast, 1.0, 64), renderGroove (engines.reference, 1.0, 64), "boosted");
    engines.change (
        [] (AudioEngine& e)
        {
            EngineTestAccess (e).channels[piece::kick].low = 0.0f;
            EngineTestAccess (e).channels[piece::snare].mid = 0.0f;
        });
    expectSameSamples (renderGroove (engines.fast, 3.0, 64), renderGroove (engines.reference, 3.0, 64), "back at 0 dB");
}

TEST (EngineMix, ReverbTailDecaysThenTheReverbSleepsAndWakesFromSilence)
{
    // The limiter off: its gain creeps back towards 1 after a peak and would set the
    // engines apart at the end for a reason of its own.
    ShortcutPair engines (64);
    engines.change (
        [] (AudioEngine& e)
        {
            EngineTestAccess (e).masterVolume = 1.0f;
            EngineTestAccess (e).limiter = false;
        });
    EXPECT_TRUE (engines.fast.isReverbAsleep()); // nothing sent yet

    // A loud snare sent to the reverb, then the send back to 0: the tail rings out as before.
    engines.change ([] (AudioEngine& e) { EngineTestAccess (e).channels[piece::snare].reverb = 1.0f; });
    render (engines.fast, 4800, 64);
    render (engines.reference, 4800, 64);
    engines.change ([] (AudioEngine& e) { EngineTestAccess (e).hitQueue.push (hit (piece::snare, 127)); });
    expectSameSamples (render (engines.fast, 9600, 64), render (engines.reference, 9600, 64), "with the send");
    EXPECT_FALSE (engines.fast.isReverbAsleep());

    engines.change ([] (AudioEngine& e) { EngineTestAccess (e).channels[piece::snare].reverb = 0.0f; });
    int asleepAfter = -1;
    float largestDifference = 0.0f, tailPeak = 0.0f;
    long tailAllocations = 0, tailLocks = 0;
    {
        testsupport::ScopedRealtimeCheck check;
        for (int done = 0; done < (int) (20 * fs); done += 64)
        {
            float l[64], r[64], rl[64], rr[64];
            float* fastOut[2] = { l, r };
            float* referenceOut[2] = { rl, rr };
            engines.fast.renderBlock (fastOut, 2, 64);
            engines.reference.renderBlock (referenceOut, 2, 64);
            for (int i = 0; i < 64; ++i)
            {
                largestDifference = std::max ({ largestDifference, std::abs (l[i] - rl[i]), std::abs (r[i] - rr[i]) });
                if (done < 4800)
                    tailPeak = std::max ({ tailPeak, std::abs (rl[i]), std::abs (rr[i]) });
                if (asleepAfter >= 0)
                {
                    ASSERT_EQ (l[i], 0.0f) << "frame " << done + i;
                    ASSERT_EQ (r[i], 0.0f) << "frame " << done + i;
                }
            }
            if (asleepAfter < 0 && engines.fast.isReverbAsleep())
                asleepAfter = done + 64;
        }
        check.disarm();
        tailAllocations = check.allocations();
        tailLocks = check.locks();
    }

    // The tail was audible, went on long after the send closed, and was cut only at its
    // floor, well below -100 dBFS.
    EXPECT_GT (tailPeak, 0.01f);
    ASSERT_GT (asleepAfter, (int) (0.5 * fs));
    EXPECT_LT (largestDifference, 1.0e-5f);

    // The next send starts from a cleared reverb: as an engine that never had a tail, to
    // within the residue the reference still carries.
    AudioEngine fresh;
    auto bank = makeLoudKit();
    fresh.swapSampleBank (bank);
    fresh.prepareToRender (fs, 64);
    for (auto* e : { &engines.fast, &engines.reference, &fresh })
    {
        EngineTestAccess (*e).masterVolume = 1.0f;
        EngineTestAccess (*e).limiter = false;
        EngineTestAccess (*e).channels[piece::snare].reverb = 1.0f;
    }
    render (fresh, 4800, 64);
    engines.change ([] (AudioEngine& e) { render (e, 4800, 64); });
    for (auto* e : { &engines.fast, &engines.reference, &fresh })
        EngineTestAccess (*e).hitQueue.push (hit (piece::snare, 100));
    const auto fastHit = render (engines.fast, 24000, 64);
    const auto freshHit = render (fresh, 24000, 64);
    const auto referenceHit = render (engines.reference, 24000, 64);
    expectSameSamples (fastHit, freshHit, "after waking");
    float referenceDifference = 0.0f;
    for (size_t i = 0; i < fastHit.left.size(); ++i)
        referenceDifference = std::max (referenceDifference, std::abs (fastHit.left[i] - referenceHit.left[i]));
    EXPECT_LT (referenceDifference, 1.0e-5f);

    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();
    EXPECT_EQ (tailAllocations, 0);
    EXPECT_EQ (tailLocks, 0);
}
