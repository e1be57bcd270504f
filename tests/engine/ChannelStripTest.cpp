#include "engine/ChannelStrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double stripRate = 48000.0;

struct Mixer
{
    std::array<ChannelParams, piece::count> channels;
    std::atomic<bool> limiter{true};
    MixerBlockSetup setup;

    MixerBlockSetup& prepare ()
    {
        prepareMixerBlock (channels, limiter, stripRate, setup);
        return setup;
    }

    std::set<int> audible ()
    {
        prepare ();
        std::set<int> out;
        for (int p = 0; p < piece::count; ++p)
            if (setup.strips[(size_t)p].targetLeft > 0.0f || setup.strips[(size_t)p].targetRight > 0.0f)
                out.insert (p);
        return out;
    }
};

/** Runs a constant stereo input through a strip for n frames and returns the last frame. */
std::pair<float, float> run (ChannelStrip& strip, const StripBlockSetup& s, const BlockTimeConstants& t, float l,
                             float r, int n)
{
    float outL = 0, outR = 0;
    for (int i = 0; i < n; ++i)
    {
        outL = l;
        outR = r;
        strip.process (outL, outR, s, t);
    }
    return {outL, outR};
}
} // namespace

TEST (ChannelStrip, MuteAndSoloDecideWhoSounds)
{
    struct Case
    {
        std::set<int> muted, soloed, expected;
    };
    const std::set<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {{}, {}, all},        {{3}, {}, {0, 1, 2, 4, 5, 6, 7, 8, 9}},
        {{}, {4, 6}, {4, 6}}, // two soloed pieces, only they sound
        {{6}, {4, 6}, {4}},   // mute wins over solo on the same piece
        {{6}, {6}, {}},       // ... even when it is the only solo
        {{0, 1}, {9}, {9}},
    };

    for (const auto& c : cases)
    {
        Mixer m;
        for (int p : c.muted)
            m.channels[(size_t)p].mute = true;
        for (int p : c.soloed)
            m.channels[(size_t)p].solo = true;
        EXPECT_EQ (m.audible (), c.expected);
    }
}

TEST (ChannelStrip, PanLawKeepsTheCentreAtFullLevel)
{
    struct Case
    {
        float pan, gain, left, right;
    };
    const Case cases[] = {
        {-1.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f, 1.0f},     {1.0f, 1.0f, 0.0f, 1.0f},
        {0.5f, 0.8f, 0.4f, 0.8f},  {-0.25f, 1.5f, 1.5f, 1.125f},
    };
    for (const auto& c : cases)
    {
        Mixer m;
        m.channels[2].pan = c.pan;
        m.channels[2].gain = c.gain;
        const auto& s = m.prepare ().strips[2];
        EXPECT_FLOAT_EQ (s.targetLeft, c.left) << "pan " << c.pan;
        EXPECT_FLOAT_EQ (s.targetRight, c.right) << "pan " << c.pan;
    }
}

TEST (ChannelStrip, BlockSetUpConvertsUnits)
{
    Mixer m;
    auto& c = m.channels[5];
    c.pitch = 12.0f;
    c.reverb = 0.7f;
    c.threshold = -20.0f;
    c.ratio = 4.0f;
    m.channels[6].pitch = -7.0f;
    m.limiter = false;

    const auto& s = m.prepare ();
    EXPECT_DOUBLE_EQ (s.strips[5].pitchRatio, 2.0);
    EXPECT_NEAR (s.strips[6].pitchRatio, std::pow (2.0, -7.0 / 12.0), 1e-12);
    EXPECT_FLOAT_EQ (s.strips[5].send, 0.7f);
    EXPECT_FLOAT_EQ (s.strips[5].thresholdFactor, 0.1f);
    EXPECT_FLOAT_EQ (s.strips[5].gainExponent, -0.75f);
    EXPECT_FALSE (s.limiterOn);

    EXPECT_FLOAT_EQ (s.time.attack, (float)std::exp (-1.0 / 240.0));
    EXPECT_FLOAT_EQ (s.time.release, (float)std::exp (-1.0 / 3840.0));
    EXPECT_FLOAT_EQ (s.time.smooth, (float)(1.0 - std::exp (-1.0 / 240.0)));
}

TEST (ChannelStrip, BypassKeepsLevelPanMuteSoloAndDropsTheRest)
{
    Mixer m;
    auto& c = m.channels[6];
    c.gain = 0.5f;
    c.pan = 1.0f;
    c.pitch = 7.0f;
    c.reverb = 1.0f;
    c.low = 12.0f;
    c.mid = -12.0f;
    c.high = 12.0f;
    c.compress = true;
    c.threshold = -40.0f;
    c.bypass = true;

    const auto& setup = m.prepare ();
    const auto& s = setup.strips[6];
    EXPECT_EQ (s.pitchRatio, 1.0);
    EXPECT_EQ (s.send, 0.0f);
    EXPECT_FLOAT_EQ (s.targetLeft, 0.0f);
    EXPECT_FLOAT_EQ (s.targetRight, 0.5f);

    // The signal only meets the (settled) gain and pan.
    ChannelStrip strip;
    strip.reset ();
    strip.beginBlock (s);
    const auto [l, r] = run (strip, s, setup.time, 0.6f, 0.6f, 20000);
    EXPECT_FLOAT_EQ (l, 0.0f);
    EXPECT_NEAR (r, 0.3f, 1e-5); // single-precision smoothing settles within ~1e-5

    // Mute and solo still apply under bypass.
    m.channels[6].mute = true;
    EXPECT_EQ (m.audible ().count (6), 0u);
    m.channels[6].mute = false;
    m.channels[2].solo = true;
    EXPECT_EQ (m.audible (), std::set<int>{2});
}

TEST (ChannelStrip, BypassResetsTheStripState)
{
    Mixer m;
    auto& c = m.channels[0];
    c.low = 12.0f;
    c.high = -6.0f;
    c.compress = true;
    c.threshold = -30.0f;

    ChannelStrip strip;
    strip.reset ();
    auto& s = m.prepare ().strips[0];
    strip.beginBlock (s);
    run (strip, s, m.setup.time, 0.5f, -0.4f, 500);
    EXPECT_GT (strip.state.envelope, 0.0f);
    EXPECT_NE (strip.state.filters[0].z1, 0.0f);

    c.bypass = true;
    auto& b = m.prepare ().strips[0];
    strip.beginBlock (b);
    run (strip, b, m.setup.time, 0.5f, -0.4f, 1);
    EXPECT_EQ (strip.state.envelope, 0.0f);
    for (auto& f : strip.state.filters)
    {
        EXPECT_EQ (f.c.b0, 1.0f);
        EXPECT_EQ (f.c.a1, 0.0f);
        EXPECT_EQ (f.z1, 0.0f);
        EXPECT_EQ (f.z2, 0.0f);
    }

    // Off again: the next block's coefficients start from empty filter states.
    c.bypass = false;
    auto& u = m.prepare ().strips[0];
    strip.beginBlock (u);
    EXPECT_EQ (strip.state.filters[0].z1, 0.0f);
    EXPECT_EQ (strip.state.filters[0].c.b0, u.bands[0].b0);
}

TEST (ChannelStrip, CompressorIsPeakSensingAndStereoLinked)
{
    Mixer m;
    auto& c = m.channels[8];
    c.compress = true;
    c.threshold = -20.0f;
    c.ratio = 4.0f;
    const auto& setup = m.prepare ();
    const auto& s = setup.strips[8];

    ChannelStrip strip;
    strip.reset ();
    strip.smoothedLeft = strip.smoothedRight = 1.0f; // look at the compressor alone
    strip.beginBlock (s);

    // Attack: a step to 1.0 brings the envelope to 1 - 1/e in 5 ms.
    run (strip, s, setup.time, 1.0f, 0.1f, 240);
    EXPECT_NEAR (strip.state.envelope, 1.0 - std::exp (-1.0), 1e-3);

    // Settled: (1 / 0.1)^(1/4 - 1) on both sides, set by the louder side; no make-up gain.
    const auto [l, r] = run (strip, s, setup.time, 1.0f, 0.1f, 20000);
    const float g = (float)std::pow (10.0, -0.75);
    EXPECT_NEAR (l, g, 1e-4);
    EXPECT_NEAR (r, 0.1f * g, 1e-5);

    // Release: 80 ms to fall by 1/e once the signal stops.
    const float before = strip.state.envelope;
    run (strip, s, setup.time, 0.0f, 0.0f, 3840);
    EXPECT_NEAR (strip.state.envelope, before * std::exp (-1.0), 1e-3);

    // Below the threshold nothing changes; with the compressor off the envelope is 0.
    const auto [ql, qr] = run (strip, s, setup.time, 0.05f, -0.02f, 48000);
    EXPECT_FLOAT_EQ (ql, 0.05f);
    EXPECT_FLOAT_EQ (qr, -0.02f);
    c.compress = false;
    const auto& off = m.prepare ().strips[8];
    const auto [ol, orr] = run (strip, off, setup.time, 1.0f, 1.0f, 1);
    EXPECT_EQ (strip.state.envelope, 0.0f);
    EXPECT_FLOAT_EQ (ol, 1.0f);
    EXPECT_FLOAT_EQ (orr, 1.0f);
}

TEST (ChannelStrip, GainsGlideInOverFiveMilliseconds)
{
    Mixer m;
    const auto& setup = m.prepare ();
    ChannelStrip strip;
    strip.reset ();
    strip.beginBlock (setup.strips[1]);

    const auto [l, r] = run (strip, setup.strips[1], setup.time, 1.0f, 1.0f, 240);
    EXPECT_NEAR (l, 1.0 - std::exp (-1.0), 1e-3);
    EXPECT_NEAR (r, 1.0 - std::exp (-1.0), 1e-3);
    EXPECT_NEAR (strip.blockPeak, l, 1e-7);
}

TEST (ChannelStrip, MeterHoldsThePeakAndFallsOver250Milliseconds)
{
    ChannelStrip strip;
    std::atomic<float> meter{0.0f};

    strip.blockPeak = 0.8f;
    strip.publishMeter (meter, 64, stripRate);
    EXPECT_FLOAT_EQ (meter.load (), 0.8f);
    EXPECT_EQ (strip.blockPeak, 0.0f);

    strip.publishMeter (meter, 12000, stripRate); // a quarter second of silence
    EXPECT_NEAR (meter.load (), 0.8 * std::exp (-1.0), 1e-5);

    strip.blockPeak = 0.1f; // a lower peak does not pull the meter down
    strip.publishMeter (meter, 1, stripRate);
    EXPECT_GT (meter.load (), 0.29f);
}

TEST (ChannelStrip, BlockProcessingEqualsFrameByFrame)
{
    // Block after block with changing settings (bypass on and off, compressor on and off,
    // blocks longer than one pass): the block path must give the frame path's samples.
    Mixer m;
    auto& c = m.channels[4];
    c.low = 9.0f;
    c.mid = -6.0f;
    c.high = 4.0f;
    c.midHz = 900.0f;
    c.threshold = -24.0f;
    c.ratio = 5.0f;
    c.pan = 0.3f;

    ChannelStrip frameStrip, blockStrip;
    frameStrip.reset ();
    blockStrip.reset ();
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-0.9f, 0.9f);

    const int blockSizes[] = {64, 1, 300, 513, 64, 17, 256, 64};
    int b = 0;
    for (int block = 0; block < 40; ++block)
    {
        c.compress = block % 3 != 1;
        c.bypass = block % 7 == 5;
        c.gain = block % 5 == 0 ? 0.2f : 1.2f;
        const auto& s = m.prepare ().strips[4];
        frameStrip.beginBlock (s);
        blockStrip.beginBlock (s);

        const int n = blockSizes[b++ % 8];
        std::vector<float> l ((size_t)n), r ((size_t)n);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t)i] = noise (rng) * (block % 4 == 0 ? 0.01f : 1.0f);
            r[(size_t)i] = noise (rng);
        }
        auto bl = l, br = r;
        blockStrip.processBlock (bl.data (), br.data (), n, s, m.setup.time);
        for (int i = 0; i < n; ++i)
        {
            float fl = l[(size_t)i], fr = r[(size_t)i];
            frameStrip.process (fl, fr, s, m.setup.time);
            ASSERT_EQ (fl, bl[(size_t)i]) << "block " << block << " frame " << i;
            ASSERT_EQ (fr, br[(size_t)i]) << "block " << block << " frame " << i;
        }
        ASSERT_EQ (frameStrip.state.envelope, blockStrip.state.envelope);
        ASSERT_EQ (frameStrip.blockPeak, blockStrip.blockPeak);
        ASSERT_EQ (frameStrip.smoothedLeft, blockStrip.smoothedLeft);
    }
}

TEST (ChannelStrip, EveryParameterChangeReachesTheNextBlock)
{
    Mixer m;
    auto& c = m.channels[3];
    const auto first = m.prepare ().strips[3];

    c.low = 6.0f;
    c.midHz = 1500.0f;
    c.high = -3.0f;
    c.pitch = 5.0f;
    c.threshold = -6.0f;
    c.ratio = 2.0f;
    const auto& s = m.prepare ().strips[3];
    EXPECT_EQ (s.bands[0].b0, eq::lowShelf (6.0, 100.0, stripRate).b0);
    EXPECT_EQ (s.bands[1].a1, eq::peak (0.0, 1500.0, stripRate).a1);
    EXPECT_EQ (s.bands[2].b1, eq::highShelf (-3.0, 8000.0, stripRate).b1);
    EXPECT_NE (s.bands[0].b0, first.bands[0].b0);
    EXPECT_NEAR (s.pitchRatio, std::pow (2.0, 5.0 / 12.0), 1e-12);
    EXPECT_FLOAT_EQ (s.thresholdFactor, (float)std::pow (10.0, -6.0 / 20.0));
    EXPECT_FLOAT_EQ (s.gainExponent, -0.5f);

    // The same settings at another rate give that rate's design.
    MixerBlockSetup other = m.setup;
    prepareMixerBlock (m.channels, m.limiter, 44100.0, other);
    EXPECT_EQ (other.strips[3].bands[0].a1, eq::lowShelf (6.0, 100.0, 44100.0).a1);

    // Bypass and back: the pitch returns.
    c.bypass = true;
    EXPECT_EQ (m.prepare ().strips[3].pitchRatio, 1.0);
    c.bypass = false;
    EXPECT_NEAR (m.prepare ().strips[3].pitchRatio, std::pow (2.0, 5.0 / 12.0), 1e-12);
}

TEST (ChannelStrip, AllStripsTogetherEqualEachStripFrameByFrame)
{
    Mixer m;
    for (int p = 0; p < piece::count; ++p)
    {
        auto& c = m.channels[(size_t)p];
        c.low = (float)(p - 5) * 2.0f;
        c.mid = 6.0f - (float)p;
        c.high = (float)p;
        c.compress = p % 3 != 0;
        c.threshold = -30.0f + (float)p;
        c.pan = -1.0f + 0.2f * (float)p;
    }

    std::array<ChannelStrip, piece::count> together, single;
    for (int p = 0; p < piece::count; ++p)
    {
        together[(size_t)p].reset ();
        single[(size_t)p].reset ();
    }
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int block = 0; block < 30; ++block)
    {
        m.channels[(size_t)(block % 10)].bypass = block % 4 == 1; // bypass in one lane of a pair
        m.channels[(size_t)((block + 3) % 10)].mute = block % 5 == 2;
        const auto& setup = m.prepare ();
        const int n = block % 6 == 0 ? 300 : 64;

        std::vector<std::vector<float>> l (piece::count, std::vector<float> ((size_t)n)), r = l;
        for (auto* side : {&l, &r})
            for (auto& bus : *side)
                for (auto& x : bus)
                    x = noise (rng);
        auto tl = l, tr = r;
        float* lp[piece::count];
        float* rp[piece::count];
        for (size_t p = 0; p < piece::count; ++p)
        {
            together[p].beginBlock (setup.strips[p]);
            single[p].beginBlock (setup.strips[p]);
            lp[p] = tl[p].data ();
            rp[p] = tr[p].data ();
        }
        processStrips (together, { lp, rp, n }, setup);

        for (size_t p = 0; p < piece::count; ++p)
        {
            for (int i = 0; i < n; ++i)
            {
                float a = l[p][(size_t)i], b = r[p][(size_t)i];
                single[p].process (a, b, setup.strips[p], setup.time);
                ASSERT_EQ (a, tl[p][(size_t)i]) << "block " << block << " piece " << p << " frame " << i;
                ASSERT_EQ (b, tr[p][(size_t)i]) << "block " << block << " piece " << p << " frame " << i;
            }
            ASSERT_EQ (single[p].blockPeak, together[p].blockPeak);
            ASSERT_EQ (single[p].state.envelope, together[p].state.envelope);
        }
    }
}

TEST (ChannelStrip, EveryKernelTableGivesTheScalarStripsBusesDryMixAndPeaks)
{
    // processStrips on each kernel table against the scalar reference, bit for bit: passes
    // of lengths that leave every kind of remainder, gains moving and settled, sends on some
    // strips, strips asleep, and a dry mix that starts out holding garbage (it is
    // overwritten, also when every strip sleeps).
    std::vector<const dsp::Kernels*> tables { &dsp::scalarKernels() };
    for (const auto* t : { dsp::sse2Kernels(), dsp::avx2Kernels() })
        if (t != nullptr)
            tables.push_back (t);
    const size_t count = tables.size();

    Mixer m;
    for (int p = 0; p < piece::count; ++p)
    {
        auto& c = m.channels[(size_t) p];
        c.reverb = p % 3 == 0 ? 0.4f : 0.0f;
        c.pan = -0.9f + 0.2f * (float) p;
    }
    std::vector<std::array<ChannelStrip, piece::count>> strips (count);
    for (auto& set : strips)
        for (auto& s : set)
            s.reset();
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const int lengths[] = { 64, 61, 300, 3, 8, 19, 64, 256 };
    const auto bits = [] (const std::vector<float>& v)
    {
        std::vector<std::uint32_t> out (v.size());
        std::memcpy (out.data(), v.data(), v.size() * sizeof (float));
        return out;
    };

    int allAsleep = 0;
    for (int pass = 0; pass < 400; ++pass)
    {
        m.channels[7].gain = pass < 200 ? 1.0f : 0.5f; // moves again half-way
        auto setup = m.prepare();
        const int n = lengths[pass % 8];
        std::array<bool, piece::count> hasInput {};
        std::vector<std::vector<float>> l (piece::count, std::vector<float> ((size_t) n, 0.0f)), r = l;
        for (size_t p = 0; p < piece::count; ++p)
        {
            hasInput[p] = pass % 50 < 35 && (p + (size_t) pass) % 3 != 0;
            if (hasInput[p])
                for (int i = 0; i < n; ++i)
                {
                    l[p][(size_t) i] = noise (rng);
                    r[p][(size_t) i] = noise (rng);
                }
        }

        std::vector<std::array<std::vector<float>, 2>> dry (count);
        std::vector<std::array<std::vector<std::vector<float>>, 2>> buses (count);
        std::vector<unsigned> sounding (count);
        for (size_t t = 0; t < count; ++t)
        {
            auto tl = l, tr = r;
            std::vector<float> dl ((size_t) n, 7.0f), dr ((size_t) n, -7.0f);
            float* lp[piece::count];
            float* rp[piece::count];
            for (size_t p = 0; p < piece::count; ++p)
            {
                strips[t][p].beginBlock (setup.strips[p]);
                lp[p] = tl[p].data();
                rp[p] = tr[p].data();
            }
            EngineOptions options;
            options.kernels = tables[t];
            sounding[t] = processStrips (strips[t], { lp, rp, n, &hasInput, dl.data(), dr.data() }, setup, options);
            dry[t] = { dl, dr };
            buses[t] = { tl, tr };
        }

        for (size_t t = 1; t < count; ++t)
        {
            const auto name = std::string (tables[t]->name) + ", pass " + std::to_string (pass);
            ASSERT_EQ (sounding[t], sounding[0]) << name;
            for (size_t side = 0; side < 2; ++side)
            {
                ASSERT_EQ (bits (dry[t][side]), bits (dry[0][side])) << name;
                for (size_t p = 0; p < piece::count; ++p)
                    ASSERT_EQ (bits (buses[t][side][p]), bits (buses[0][side][p])) << name;
            }
            for (size_t p = 0; p < piece::count; ++p)
            {
                ASSERT_EQ (strips[t][p].blockPeak, strips[0][p].blockPeak) << name << " piece " << p;
                ASSERT_EQ (strips[t][p].smoothedLeft, strips[0][p].smoothedLeft) << name << " piece " << p;
                ASSERT_EQ (strips[t][p].smoothedRight, strips[0][p].smoothedRight) << name << " piece " << p;
            }
        }
        if (sounding[0] == 0)
        {
            ++allAsleep;
            for (const auto& side : dry[0])
                for (const float x : side)
                {
                    ASSERT_EQ (x, 0.0f) << "pass " << pass;
                }
        }
        for (auto& set : strips)
            for (auto& s : set)
                s.blockPeak = 0.0f;
    }
    EXPECT_GT (allAsleep, 0);
}
