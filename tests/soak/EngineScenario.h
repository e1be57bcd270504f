#pragma once

#include "engine/AudioEngine.h"
#include "support/EngineTestAccess.h"

#include <algorithm>
#include <cmath>

/** A busy drummer for long and real-time runs of the engine: a kit with a sample in every
    slot and layer, and a driver that, before each block, does what the MIDI and message
    threads would do meanwhile (hits, pedal moves, test hits, parameter changes). */
namespace scenario
{
/** A kit with a sample in every slot and layer: decaying noise and tone at three source
    rates, a few mono, lengths up to 0.9 s, balancing gains as a loader gives them. */
inline SampleBank makeFullKit (juce::int64 seed = 1)
{
    juce::Random random (seed);
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    SampleBank bank;

    for (int s = 0; s < slot::count; ++s)
        for (int l = 0; l < layer::count; ++l)
        {
            SampleEntry e;
            e.sampleRate = rates[(s + l) % 3];
            const int frames = (int) (e.sampleRate * (0.2 + 0.1 * (double) ((s * 3 + l) % 8)));
            const bool mono = (s + l) % 5 == 0;
            const double decay = 4.0 + (double) s;
            const double tone = 60.0 + 40.0 * (double) s;
            const float level = 0.3f + 0.3f * (float) l;
            for (int i = 0; i < frames; ++i)
            {
                const double t = (double) i / e.sampleRate;
                const double envelope = std::exp (-decay * t);
                const auto body = (float) (envelope * std::sin (2.0 * juce::MathConstants<double>::pi * tone * t));
                const float left = level * (0.6f * body + 0.4f * (float) envelope * (2.0f * random.nextFloat() - 1.0f));
                const float right =
                    mono ? left : level * (0.6f * body + 0.4f * (float) envelope * (2.0f * random.nextFloat() - 1.0f));
                e.left.push_back (left);
                e.right.push_back (right);
            }
            float peak = 0.0f;
            for (int i = 0; i < frames; ++i)
                peak = std::max (peak, std::max (std::abs (e.left[(size_t) i]), std::abs (e.right[(size_t) i])));
            e.peak = peak;
            e.loudness = 0.3f * peak;
            e.gain = std::min (8.0f, 0.98f / peak);
            bank.lists[(size_t) s][(size_t) l].push_back (std::move (e));
        }
    return bank;
}

/** Random playing and fiddling, reproducible from a seed. Call beforeBlock() outside the
    audio callback (it is the MIDI and message threads' share), then render the block. */
class RandomSession
{
public:
    RandomSession (AudioEngine& e, juce::int64 seed) : engine (e), random (seed) {}

    /** Events this session put into the queue or made as test hits that the engine must
        count (a test hit for a piece beyond the ten is dropped uncounted). */
    long expectedHandledEvents() const noexcept { return pushed + testHits; }

    /** Pushes events: mostly 0..3 a block, now and then a burst of up to 40 (a fill or a flam
        roll), with sparse and silent stretches of a few seconds between, so that voices both
        get stolen and run out. Moves the pedal; asks for a test hit; changes parameters,
        sometimes to their bounds. */
    void beforeBlock()
    {
        if (--blocksLeftInStretch <= 0)
        {
            stretch = random.nextInt (10); // 0: silent, 1..2: sparse, else dense
            blocksLeftInStretch = 200 + random.nextInt (4000);
        }

        int events = 0;
        if (stretch >= 3)
            events = random.nextInt (100) < 3 ? 10 + random.nextInt (31) : random.nextInt (4);
        else if (stretch > 0)
            events = random.nextInt (40) == 0 ? 1 : 0;
        for (int i = 0; i < events; ++i)
            pushRandomEvent();

        if (random.nextInt (200) == 0)
            requestTestHit();

        const int changes = random.nextInt (100) < 10 ? 1 + random.nextInt (4) : 0;
        for (int i = 0; i < changes; ++i)
            changeRandomParameter();

        if (random.nextInt (20000) == 0)
            setAllToExtremes();
    }

private:
    void pushRandomEvent()
    {
        HitEvent e;
        if (random.nextInt (6) == 0)
        {
            // A pedal move, as the MIDI thread queues it while "Pedal CC4" is on.
            pedal = std::clamp (pedal + random.nextInt (61) - 30, 0, 127);
            EngineTestAccess (engine).pedalPosition = pedal;
            if (! EngineControl (engine).isHiHatCC4())
                return;
            e.piece = piece::pedalMovement;
            e.velocity = pedal;
        }
        else
        {
            e.piece = random.nextInt (piece::count);
            e.velocity = 1 + random.nextInt (127);
            e.note = pieceTable[e.piece].defaultNote;
            if (e.piece == piece::hihat)
            {
                e.note = random.nextBool() ? 46 : 42;
                e.pedal = EngineControl (engine).isHiHatCC4() ? pedal : -1;
            }
        }
        if (EngineTestAccess (engine).hitQueue.push (e))
            ++pushed;
    }

    void requestTestHit()
    {
        // Each request is taken by the next block, so only one is made per block.
        const int p = random.nextInt (piece::count + 1); // now and then beyond the ten
        EngineTestAccess (engine).testHit = p * 128 + 1 + random.nextInt (127);
        if (p < piece::count)
            ++testHits;
    }

    float between (float lo, float hi)
    {
        const int pick = random.nextInt (10);
        if (pick == 0)
            return lo;
        if (pick == 1)
            return hi;
        return lo + (hi - lo) * random.nextFloat();
    }

    void changeRandomParameter()
    {
        auto& c = EngineTestAccess (engine).channels[(size_t) random.nextInt (piece::count)];
        auto& cy = EngineTestAccess (engine).cymbals[(size_t) random.nextInt (2)];
        switch (random.nextInt (22))
        {
        case 0:
            c.gain = between (0.0f, 1.5f);
            break;
        case 1:
            c.pan = between (-1.0f, 1.0f);
            break;
        case 2:
            c.mute = random.nextInt (8) == 0;
            break;
        case 3:
            c.solo = random.nextInt (12) == 0;
            break;
        case 4:
            c.low = between (-12.0f, 12.0f);
            break;
        case 5:
            c.mid = between (-12.0f, 12.0f);
            break;
        case 6:
            c.high = between (-12.0f, 12.0f);
            break;
        case 7:
            c.lowHz = between (40.0f, 500.0f);
            break;
        case 8:
            c.midHz = between (200.0f, 6000.0f);
            break;
        case 9:
            c.highHz = between (2000.0f, 16000.0f);
            break;
        case 10:
            c.pitch = between (-12.0f, 12.0f);
            break;
        case 11:
            c.threshold = between (-40.0f, 0.0f);
            break;
        case 12:
            c.ratio = between (1.0f, 10.0f);
            break;
        case 13:
            c.reverb = between (0.0f, 1.0f);
            break;
        case 14:
            c.bypass = random.nextInt (4) == 0;
            break;
        case 15:
            c.compress = random.nextBool();
            break;
        case 16:
            EngineTestAccess (engine).masterVolume = between (0.0f, 1.0f);
            break;
        case 17:
            EngineTestAccess (engine).limiter = random.nextInt (4) != 0;
            break;
        case 18:
            EngineTestAccess (engine).hiHatCC4 = random.nextInt (4) != 0;
            break;
        case 19:
            cy.cyCurve = between (0.35f, 1.6f);
            cy.cyAttack = between (0.5f, 1.5f);
            break;
        case 20:
            cy.cySustain = between (0.3f, 1.2f);
            cy.cyHard = 44 + random.nextInt (84);
            break;
        default:
            cy.cyNormalize = random.nextInt (4) != 0;
            cy.cyOverlap = random.nextInt (4) != 0;
            break;
        }
    }

    /** The loudest and most resonant mix the controls allow, for a while. */
    void setAllToExtremes()
    {
        for (auto& c : EngineTestAccess (engine).channels)
        {
            c.gain = 1.5f;
            c.low = c.mid = c.high = 12.0f;
            c.lowHz = 40.0f;
            c.midHz = 6000.0f;
            c.highHz = 16000.0f;
            c.reverb = 1.0f;
            c.mute = c.solo = c.bypass = false;
        }
        EngineTestAccess (engine).masterVolume = 1.0f;
    }

    AudioEngine& engine;
    juce::Random random;
    int pedal = 64;
    int stretch = 9, blocksLeftInStretch = 0;
    long pushed = 0, testHits = 0;
};

/** What must hold of the engine between blocks, whatever it played. Empty when all is well,
    else the first broken rule. */
inline juce::String checkInvariants (const AudioEngine& engine)
{
    EngineTestAccess inside (engine);
    const auto& bank = engine.getSampleBank();
    for (int i = 0; i < AudioEngine::numVoices; ++i)
    {
        const auto& v = engine.getVoice (i);
        const auto where = "voice " + juce::String (i) + ": ";
        if (v.isFree())
        {
            if (v.slot != -1 || v.position != 0.0 || v.gain != 0.0f || v.sample != nullptr || v.fadeLevel != 1.0f ||
                v.fadeFactor != 1.0f)
                return where + "free but not cleared";
            continue;
        }
        if (v.slot >= slot::count)
            return where + "slot " + juce::String (v.slot);
        if (! std::isfinite (v.position) || v.position < 0.0)
            return where + "position " + juce::String (v.position);
        if (! std::isfinite (v.gain) || v.gain < 0.0f || v.gain > 16.0f)
            return where + "gain " + juce::String (v.gain);
        if (! (v.fadeLevel > 0.0f && v.fadeLevel <= 1.0f) || ! (v.fadeFactor > 0.0f && v.fadeFactor <= 1.0f))
            return where + "fade " + juce::String (v.fadeLevel) + " x " + juce::String (v.fadeFactor);
        if (! std::isfinite (v.attackGain) || ! std::isfinite (v.sustainGain))
            return where + "envelope not finite";
        if (v.sample != nullptr)
        {
            bool inBank = false;
            for (auto& layers : bank.lists[(size_t) v.slot])
                for (auto& entry : layers)
                    inBank = inBank || &entry == v.sample;
            if (! inBank)
                return where + "sample not of its slot in the bank";
        }
    }

    for (int p = 0; p < piece::count; ++p)
    {
        const int l = inside.lastLayer[(size_t) p].load();
        if (l < -2 || l > 2)
            return "lastLayer " + juce::String (p) + " = " + juce::String (l);
        const float meter = inside.channels[(size_t) p].meter.load();
        if (! std::isfinite (meter) || meter < 0.0f)
            return "meter " + juce::String (p) + " = " + juce::String (meter);
    }

    const int open = inside.hiHatOpenPercent.load();
    if (open < -1 || open > 100)
        return "hiHatOpenPercent " + juce::String (open);
    if (engine.countBusyVoices() > AudioEngine::numVoices)
        return "more busy voices than the pool";
    return {};
}

/** The largest |sample| of a block, or infinity when one is not finite. */
inline float blockPeak (const float* left, const float* right, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
            return std::numeric_limits<float>::infinity();
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
    }
    return peak;
}
} // namespace scenario
