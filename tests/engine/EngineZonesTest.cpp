#include "engine/AudioEngine.h"
#include "midi/Articulation.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace zonetest
{
constexpr int sampleFrames = 4000;

/** The level of the render a little after its start: every sample here is constant, so
    the ratio of two such levels is the ratio of the samples that played. */
float levelOf (SampleBank bank, HitEvent e, bool cc4 = false)
{
    AudioEngine engine;
    engine.swapSampleBank (bank);
    EngineTestAccess (engine).hiHatCC4 = cc4;
    engine.prepareToRender (48000.0, 64);
    EngineTestAccess (engine).hitQueue.push (e);
    const auto out = render (engine, 1024, 64);
    return out.left[600];
}

HitEvent zoneHit (int pieceId, int zoneId, int velocity)
{
    auto e = hit (pieceId, velocity);
    e.zone = zoneId;
    return e;
}

SampleEntry constant (float level)
{
    return makeConstantSample (sampleFrames, 48000.0, level);
}
} // namespace zonetest

using namespace zonetest;

/** A zone with sounds of its own plays them, by the same velocity layers as its piece; a
    zone without plays its piece's main sound at the same velocity, and nothing else of
    the piece changes. */
TEST (EngineZones, AZonePlaysItsOwnSoundsElseItsPiecesMainSound)
{
    SampleBank bank;
    bank.lists[piece::snare][layer::medium].push_back (constant (0.1f));
    const int rim = slot::ofZone (piece::snare, zone::rim);
    bank.lists[(size_t) rim][layer::soft].push_back (constant (0.2f));
    bank.lists[(size_t) rim][layer::hard].push_back (constant (0.4f));
    RangedLayer bell; // the ride's bell in ranged layers, as an imported kit gives them
    bell.variations.push_back (constant (0.3f));
    bank.lists[piece::ride][layer::medium].push_back (constant (0.1f));
    bank.ranged[(size_t) slot::ofZone (piece::ride, zone::bell)].push_back (std::move (bell));

    struct Case
    {
        int piece, zone, velocity;
        float ratio; // to the main zone's level at the same velocity
    };
    const Case cases[] = {
        { piece::snare, zone::rim, 20, 2.0f },         // the rim's soft layer
        { piece::snare, zone::rim, 127, 4.0f },        // its hard layer
        { piece::snare, zone::crossStick, 90, 1.0f },  // none of its own: the head
        { piece::ride, zone::bell, 70, 3.0f },         // ranged layers
        { piece::ride, zone::edge, 70, 1.0f },         // none: the bow
        { piece::tom1, zone::rim, 70, 1.0f },          // no sample at all: the synthetic tom, as for its head
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "piece " << c.piece << " zone " << c.zone << " velocity " << c.velocity);
        const float main = levelOf (bank, zoneHit (c.piece, zone::main, c.velocity));
        const float struck = levelOf (bank, zoneHit (c.piece, c.zone, c.velocity));
        ASSERT_GT (std::abs (main), 1.0e-4f);
        if (c.ratio == 1.0f)
            EXPECT_EQ (struck, main); // the very same sound
        else
            EXPECT_NEAR (struck / main, c.ratio, 1.0e-4f);
    }
}

/** A bank without zone sounds renders a zone stroke sample for sample as its main stroke. */
TEST (EngineZones, WithoutZoneSoundsEveryZoneRendersAsTheMainZone)
{
    SampleBank bank;
    for (int s = 0; s < slot::count; ++s)
        for (int v = 0; v < 3; ++v)
            bank.lists[(size_t) s][layer::medium].push_back (
                makeSample (sampleFrames, 48000.0, [s, v] (int k) { return 0.01f * (float) (s + v + 1) * std::sin (0.01f * (float) k); }));

    for (int p = 0; p < piece::count; ++p)
        for (int z = 1; z < zone::count; ++z)
        {
            if (! zone::pieceHas (p, z))
                continue;
            SCOPED_TRACE (testing::Message() << "piece " << p << " zone " << z);
            AudioEngine a, b;
            for (auto* engine : { &a, &b })
            {
                auto copy = bank; // the engine takes the bank it is given
                engine->swapSampleBank (copy);
                engine->prepareToRender (48000.0, 64);
            }
            // Three strokes, so the variations take their turns too.
            for (int i = 0; i < 3; ++i)
            {
                EngineTestAccess (a).hitQueue.push (zoneHit (p, zone::main, 40 + 30 * i));
                EngineTestAccess (b).hitQueue.push (zoneHit (p, z, 40 + 30 * i));
                const auto ra = render (a, 512, 64), rb = render (b, 512, 64);
                ASSERT_EQ (ra.left, rb.left);
                ASSERT_EQ (ra.right, rb.right);
            }
        }
}

/** The hi-hat's edge keeps the pedal's openness: each of the closed and open slots plays
    its own edge sound where the kit has one, else that slot's bow sound. */
TEST (EngineZones, HiHatEdgeFollowsTheOpennessSlotBySlot)
{
    SampleBank bank;
    bank.lists[piece::hihat][layer::medium].push_back (constant (0.1f));
    bank.lists[slot::openHiHat][layer::medium].push_back (constant (0.1f));
    bank.lists[(size_t) slot::ofZone (piece::hihat, zone::edge)][layer::medium].push_back (constant (0.3f));

    const auto stroke = [] (int zoneId, bool open)
    {
        auto e = zoneHit (piece::hihat, zoneId, 90);
        e.note = open ? 46 : 42;
        e.pedal = -1;
        return e;
    };
    EXPECT_NEAR (levelOf (bank, stroke (zone::edge, false)) / levelOf (bank, stroke (zone::main, false)), 3.0f, 1.0e-4f);
    // The open slot has no edge sound of its own: its bow sound.
    EXPECT_EQ (levelOf (bank, stroke (zone::edge, true)), levelOf (bank, stroke (zone::main, true)));

    bank.lists[(size_t) slot::ofZone (slot::openHiHat, zone::edge)][layer::medium].push_back (constant (0.5f));
    EXPECT_NEAR (levelOf (bank, stroke (zone::edge, true)) / levelOf (bank, stroke (zone::main, true)), 5.0f, 1.0e-4f);
}
