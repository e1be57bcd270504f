#include "engine/Biquad.h"
#include "engine/ChannelStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

// The effects window draws eq::equaliserGainDb; a sine through the strip itself must come
// out at that gain, or the picture would lie about the sound.
TEST (EqualiserResponse, DrawnGainIsTheGainTheStripApplies)
{
    constexpr double fs = 48000.0, pi = 3.14159265358979323846;
    struct Bands
    {
        float low, lowHz, mid, midHz, high, highHz;
    };
    const Bands settings[] = {
        { 12.0f, 100.0f, 0.0f, 2000.0f, 0.0f, 8000.0f },
        { -9.0f, 300.0f, 6.5f, 900.0f, -12.0f, 5000.0f },
        { 3.0f, 40.0f, -12.0f, 6000.0f, 12.0f, 16000.0f }, // the high shelf sits at 0.45 fs
    };

    for (const auto& b : settings)
    {
        ChannelParams params;
        params.low = b.low;
        params.lowHz = b.lowHz;
        params.mid = b.mid;
        params.midHz = b.midHz;
        params.high = b.high;
        params.highHz = b.highHz;
        StripBlockSetup setup;
        prepareStripBlock (params, false, false, fs, setup);
        const auto time = makeTimeConstants (fs);

        for (const double hz : { 30.0, 100.0, 440.0, 1000.0, 3000.0, 9000.0, 17000.0 })
        {
            SCOPED_TRACE (testing::Message() << b.low << " dB at " << b.lowHz << " Hz; probe " << hz << " Hz");
            ChannelStrip strip;
            strip.reset();
            strip.beginBlock (setup);
            strip.smoothedLeft = strip.smoothedRight = 1.0f; // unity level from the start

            // One second to settle, then half a second (a whole number of cycles) measured
            // at the probe frequency.
            constexpr int settle = 48000, measured = 24000;
            std::complex<double> sum;
            for (int n = 0; n < settle + measured; ++n)
            {
                const double phase = 2.0 * pi * hz * n / fs;
                float left = (float) (0.25 * std::sin (phase)), right = left;
                strip.process (left, right, setup, time);
                if (n >= settle)
                    sum += (double) left * std::polar (1.0, -phase);
            }
            const double amplitude = 2.0 * std::abs (sum) / measured;

            EXPECT_NEAR (20.0 * std::log10 (amplitude / 0.25),
                         eq::equaliserGainDb (b.low, b.lowHz, b.mid, b.midHz, b.high, b.highHz, hz, fs), 0.02);
        }
    }
}
