// Hits, pedal movements and chokes take effect on the frame inside the block that their
// offset names; the frames before it are what they would have been without them.

#include "engine/AudioEngine.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double hitRate = 48000.0;
constexpr int block = 256;

/** Samples in every layer of every slot (a slow sine that starts away from 0, so a voice sounds on its first frame),
   and every stage at work: equalisers, compressors, the reverb and the limiter. */
std::unique_ptr<AudioEngine> makeBusyEngine()
{
    auto engine = std::make_unique<AudioEngine>();
    SampleBank bank;
    const auto sine = makeSample (48000, hitRate, [] (int i) { return 0.4f * std::sin ((float) i * 0.01f + 0.5f); });
    for (int s = 0; s < slot::count; ++s)
        for (auto& list : bank.lists[(size_t) s])
            list.push_back (sine);
    engine->swapSampleBank (bank);

    for (auto& c : EngineTestAccess (*engine).channels)
    {
        c.low = 4.0f;
        c.high = -3.0f;
        c.compress = true;
        c.threshold = -30.0f;
        c.reverb = 0.4f;
    }
    EngineTestAccess (*engine).hiHatCC4 = true;
    engine->prepareToRender (hitRate, block);
    return engine;
}

HitEvent at (HitEvent e, int offset)
{
    e.offset = offset;
    return e;
}

HitEvent choke (int pieceId)
{
    auto e = hit (pieceId, 100);
    e.choke = true;
    return e;
}

HitEvent pedalMovement (int value)
{
    HitEvent e;
    e.piece = piece::pedalMovement;
    e.velocity = value;
    return e;
}

/** What rings before the event: a crash, an open hi-hat and a snare, all from frame 0. */
void startRinging (AudioEngine& engine)
{
    EngineTestAccess inside (engine);
    inside.hitQueue.push (hit (piece::crash1, 110));
    auto open = hit (piece::hihat, 100);
    open.pedal = 0; // pedal up: the open hi-hat rings
    inside.hitQueue.push (open);
    inside.hitQueue.push (hit (piece::snare, 90));
}

int firstDifference (const Stereo& a, const Stereo& b)
{
    for (size_t i = 0; i < a.left.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return (int) i;
    return -1;
}
} // namespace

TEST (FrameAccurateHits, EachEventChangesTheOutputFromItsOwnFrameOnly)
{
    struct Case
    {
        const char* name;
        HitEvent event;
        int latestEffect; // frames after the offset where the output may first change
    };
    // A choke's fade starts from full level, so its first frame still sounds unchanged.
    const Case cases[] = { { "kick hit", hit (piece::kick, 100), 0 },
                           { "hi-hat hit", hit (piece::hihat, 80), 0 },
                           { "pedal hit", hit (piece::pedal, 70), 0 },
                           { "pedal movement", pedalMovement (127), 1 },
                           { "crash choke", choke (piece::crash1), 1 } };

    for (const auto& c : cases)
        for (int offset : { 1, 3, 64, 200, 255 })
        {
            SCOPED_TRACE (testing::Message() << c.name << " at frame " << offset);
            auto without = makeBusyEngine();
            auto with = makeBusyEngine();
            for (auto* engine : { without.get(), with.get() })
            {
                startRinging (*engine);
                render (*engine, 3 * block, block); // everything faded in and ringing
            }

            EngineTestAccess (*with).hitQueue.push (at (c.event, offset));
            const auto a = render (*without, 2 * block, block);
            const auto b = render (*with, 2 * block, block);

            const int first = firstDifference (a, b);
            EXPECT_GE (first, offset);
            EXPECT_LE (first, offset + c.latestEffect);
            EXPECT_EQ (EngineTestAccess (*with).handledEvents.load(),
                       EngineTestAccess (*without).handledEvents.load() + 1);
        }
}

TEST (FrameAccurateHits, AHitInsideABlockSoundsAsTheSameHitAtTheStartOfABlockThere)
{
    // The block split at the hit's frame, and the hit queued for the second part: the same
    // samples, so an offset is exactly "the block started here".
    for (int offset : { 1, 5, 100, 255 })
    {
        SCOPED_TRACE (offset);
        auto inside = makeBusyEngine();
        auto split = makeBusyEngine();
        for (auto* engine : { inside.get(), split.get() })
        {
            startRinging (*engine);
            render (*engine, 2 * block, block);
        }

        EngineTestAccess (*inside).hitQueue.push (at (hit (piece::tom1, 120), offset));
        const auto a = render (*inside, block, block);

        Stereo b;
        const auto before = render (*split, offset, offset);
        EngineTestAccess (*split).hitQueue.push (hit (piece::tom1, 120));
        const auto after = render (*split, block - offset, block - offset);
        b.left = before.left;
        b.left.insert (b.left.end(), after.left.begin(), after.left.end());
        b.right = before.right;
        b.right.insert (b.right.end(), after.right.begin(), after.right.end());

        EXPECT_EQ (firstDifference (a, b), -1);
    }
}

TEST (FrameAccurateHits, OnsetOnItsFrameWhateverTheQueueOrder)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    SampleBank bank;
    for (int s : { (int) piece::snare, (int) piece::kick })
        for (auto& list : bank.lists[(size_t) s])
            list.push_back (makeConstantSample (1000, hitRate, 0.5f));
    engine.swapSampleBank (bank);
    engine.prepareToRender (hitRate, block);

    struct Case
    {
        int offset;
        int expectedOnset;
    };
    // Past the block is its last frame, before it the first.
    for (const auto c : { Case { 0, 0 }, Case { 17, 17 }, Case { 255, 255 }, Case { 400, 255 }, Case { -3, 0 } })
    {
        SCOPED_TRACE (c.offset);
        engine.prepareToRender (hitRate, block);
        inside.hitQueue.push (at (hit (piece::snare, 127), c.offset));
        const auto out = render (engine, block, block);
        int onset = -1;
        for (int i = 0; i < block && onset < 0; ++i)
            onset = out.left[(size_t) i] != 0.0f ? i : -1;
        EXPECT_EQ (onset, c.expectedOnset);
    }

    // Queued late-first: each still starts on its own frame.
    engine.prepareToRender (hitRate, block);
    inside.hitQueue.push (at (hit (piece::kick, 127), 150));
    inside.hitQueue.push (at (hit (piece::snare, 127), 40));
    inside.hitQueue.push (at (hit (piece::snare, 127), 150));
    const auto out = render (engine, block, block);
    EXPECT_EQ (out.left[39], 0.0f);
    EXPECT_NE (out.left[40], 0.0f);
    EXPECT_LT (std::abs (out.left[149]), std::abs (out.left[150])) << "two voices join at 150";
    EXPECT_EQ (engine.countBusyVoices(), 3);
}
