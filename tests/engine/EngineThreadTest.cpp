#include "engine/AudioEngine.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace enginetest;

/** A MIDI-like producer pushes hits while the audio side drains them block by block;
    every event arrives once, in order of the queue, and the output stays bounded. */
TEST (EngineThread, ProducerPushesWhileTheCallbackDrains)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (48000.0, 64);

    constexpr int total = 50000;
    std::atomic<bool> producerDone { false };

    std::thread producer (
        [&]
        {
            for (int i = 0; i < total; ++i)
            {
                HitEvent e = hit (i % piece::count, 1 + i % 127);
                while (! inside.hitQueue.push (e))
                    std::this_thread::yield(); // full: the callback has not caught up yet
                if (i % 64 == 0)
                    inside.testHit = (i % piece::count) * 128 + 100;
            }
            producerDone = true;
        });

    std::vector<float> left (64), right (64);
    float* outputs[2] = { left.data(), right.data() };
    float peak = 0.0f;
    bool finite = true;
    int blocks = 0;
    while (! producerDone.load() || inside.hitQueue.pending() > 0)
    {
        engine.renderBlock (outputs, 2, 64);
        ++blocks;
        for (int i = 0; i < 64; ++i)
        {
            finite = finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
            peak = std::max (peak, std::max (std::abs (left[(size_t) i]), std::abs (right[(size_t) i])));
        }
    }
    producer.join();
    engine.renderBlock (outputs, 2, 64); // takes a last test hit, if any

    EXPECT_EQ (inside.hitQueue.pending(), 0);
    EXPECT_GE (inside.handledEvents.load(), total);
    EXPECT_EQ (inside.testHit.load(), -1);
    EXPECT_TRUE (finite);
    EXPECT_LE (peak, 0.95f);
    EXPECT_GT (blocks, 0);
}

/** Parameters written from another thread while blocks run: the audio side reads
    each once per block and never sees a torn value. */
TEST (EngineThread, ParametersChangeWhileBlocksRun)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (48000.0, 64);
    std::atomic<bool> stop { false };

    std::thread writer (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                inside.masterVolume = (float) (i % 100) / 100.0f;
                inside.channels[(size_t) (i % piece::count)].pitch = (float) (i % 25 - 12);
                inside.channels[(size_t) (i % piece::count)].bypass = i % 3 == 0;
                inside.hitQueue.push (hit (i % piece::count, 100));
                std::this_thread::yield();
            }
        });

    std::vector<float> left (64), right (64);
    float* outputs[2] = { left.data(), right.data() };
    for (int block = 0; block < 1000; ++block)
        engine.renderBlock (outputs, 2, 64);
    stop = true;
    writer.join();

    for (float v : left)
        EXPECT_TRUE (std::isfinite (v) && std::abs (v) <= 0.95f);
}
