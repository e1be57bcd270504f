#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "support/AllocationCounter.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
/** A kit with one to three variations in every layer of every slot, and one slot with
    ranged layers of its own, long enough to keep voices busy. */
SampleBank makeFullBank (int numFrames)
{
    SampleBank bank;
    const auto sample = [numFrames]
    { return makeSample (numFrames, 44100.0, [] (int k) { return 0.01f * (float) ((k % 64) - 32) / 32.0f; }); };
    for (int s = 0; s < slot::count; ++s)
        for (int l = 0; l < layer::count; ++l)
            for (int v = 0; v <= (s + l) % 3; ++v)
                bank.lists[(size_t) s][(size_t) l].push_back (sample());
    for (int k = 0; k < 8; ++k)
    {
        RangedLayer r;
        r.loVel = 1 + 16 * k;
        r.hiVel = 16 * k + 10; // gaps between the ranges
        for (int v = 0; v <= k % 4; ++v)
            r.variations.push_back (sample());
        bank.ranged[piece::tom2].push_back (std::move (r));
    }
    // Zone sounds: the snare's rim in folder layers, its cross-stick and the ride's bell
    // in ranged ones, the hi-hat's edge for its closed and open slots only.
    for (const int z : { slot::ofZone (piece::snare, 1), slot::ofZone (piece::hihat, 3), slot::ofZone (slot::openHiHat, 3) })
        for (int l = 0; l < layer::count; ++l)
            for (int v = 0; v <= l; ++v)
                bank.lists[(size_t) z][(size_t) l].push_back (sample());
    for (const int z : { slot::ofZone (piece::snare, 2), slot::ofZone (piece::ride, 4) })
        for (int k = 0; k < 3; ++k)
        {
            RangedLayer r;
            r.loVel = 1 + 40 * k;
            r.hiVel = 40 * k + 40;
            for (int v = 0; v <= k; ++v)
                r.variations.push_back (sample());
            bank.ranged[(size_t) z].push_back (std::move (r));
        }
    return bank;
}

/** Pushes one hit or pedal event of every kind in turn. */
void pushMixedEvents (AudioEngine& engine, int count, int& counter)
{
    for (int i = 0; i < count; ++i, ++counter)
    {
        HitEvent e = hit (counter % piece::count, 1 + counter % 127);
        e.zone = (counter / piece::count) % 5; // every zone, those with sounds and those without
        if (counter % 7 == 0)
        {
            e.piece = piece::pedalMovement;
            e.note = -1;
        }
        if (e.piece == piece::hihat)
        {
            e.note = counter % 2 == 0 ? 46 : 42;
            e.pedal = counter % 3 == 0 ? -1 : counter % 128;
        }
        EngineTestAccess (engine).hitQueue.push (e);
    }
}
} // namespace

/** The callback must not allocate or lock while voices play, start, get stolen and
    end, test hits arrive and parameters change. Extend the scenario as steps land. */
TEST (EngineRealtime, CallbackNeitherAllocatesNorLocks)
{
    // Without the allocation and lock hooks (the sanitizer builds bring their own) the
    // counts stay 0; the scenario still runs its threads, for the thread sanitizer.

    AudioEngine engine;
    EngineTestAccess inside (engine);
    auto bank = makeFullBank (30000);
    engine.swapSampleBank (bank);
    inside.hiHatCC4 = true;
    inside.pedalPosition = 64;
    engine.prepareToRender (48000.0, 64);

    // Fill all 96 voices before measuring, so that every measured start steals.
    int counter = 0;
    pushMixedEvents (engine, 200, counter);
    render (engine, 64, 64);
    ASSERT_EQ (engine.countBusyVoices(), AudioEngine::numVoices);

    std::vector<float> left (512), right (512);
    float* outputs[2] = { left.data(), right.data() };

    long allocations = 0, locks = 0;
    for (int block = 0; block < 2000; ++block)
    {
        // Pushing is the MIDI thread's work: outside the checked region.
        if (block % 3 == 0)
            pushMixedEvents (engine, 1 + block % 40, counter);
        if (block % 5 == 0)
            inside.testHit = (block % 10) * 128 + (block % 128);
        if (block % 11 == 0)
        {
            inside.channels[(size_t) (block % piece::count)].pitch = (float) (block % 25 - 12);
            inside.channels[(size_t) (block % piece::count)].bypass = block % 2 == 0;
            inside.masterVolume = (float) (block % 100) / 100.0f;
        }
        if (block % 13 == 0)
            EngineControl (engine).setVariationMode (block % piece::count, block % 4 - 1);
        const int frames = block % 17 == 0 ? 512 : 64; // also a block longer than the prepared size

        testsupport::ScopedRealtimeCheck check;
        engine.renderBlock (outputs, 2, frames);
        check.disarm();
        allocations += check.allocations();
        locks += check.locks();
    }

    EXPECT_GT (inside.handledEvents.load(), 10000);
    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

namespace
{
void* volatile sink = nullptr;
}

/** The hooks themselves must see what they are meant to catch. */
TEST (EngineRealtime, HooksCountAllocationsAndLocks)
{
    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();

    testsupport::ScopedRealtimeCheck check;
    {
        // Through a volatile sink, so the compiler cannot elide the allocations.
        auto* p = new int (3);
        sink = p;
        delete p;
        std::vector<float> v (100);
        sink = v.data();
        juce::HeapBlock<float> block (100); // the framework's malloc-based storage
        sink = block.get();
        juce::CriticalSection lock;
        const juce::ScopedLock sl (lock);
        std::mutex m;
        std::lock_guard<std::mutex> g (m);
    }
    check.disarm();
    EXPECT_GE (check.allocations(), 3);
    EXPECT_GE (check.locks(), 2);

    testsupport::ScopedRealtimeCheck quiet;
    quiet.disarm();
    auto* p = new int (4);
    sink = p;
    delete p;
    EXPECT_EQ (quiet.allocations(), 0);
}
