#include "ui/StatusLines.h"

#include <gtest/gtest.h>

namespace
{
EngineSnapshot openDevice (double rate, int block)
{
    EngineSnapshot s;
    s.deviceOpen = true;
    s.deviceType = "JACK";
    s.sampleRate = rate;
    s.bufferSize = block;
    return s;
}
} // namespace

TEST (StatusLines, AudioDeviceLine)
{
    EXPECT_EQ (statuslines::audioDeviceText (openDevice (48000.0, 480)), "JACK | 48000 Hz | 480 samples");
    EXPECT_EQ (statuslines::audioDeviceText (openDevice (44100.0, 256)), "JACK | 44100 Hz | 256 samples");
    EXPECT_EQ (statuslines::audioDeviceText (EngineSnapshot()), "Sin salida de audio");
}

TEST (StatusLines, StatisticsLine)
{
    auto s = openDevice (48000.0, 480);
    s.cpuLoad = 3.26f;
    s.activeVoices = 4;
    s.overloadCount = 1;
    s.peakCount = 12;
    EXPECT_EQ (statuslines::statisticsText (s),
               "CPU audio: 3.3% | Buffer: 10.00 ms | Voces: 4/96 | Sobrecargas: 1 | Picos > 0.95: 12");

    // A device that reports no rate yet shows a buffer time of 0.
    s = openDevice (0.0, 256);
    EXPECT_EQ (statuslines::statisticsText (s),
               "CPU audio: 0.0% | Buffer: 0.00 ms | Voces: 0/96 | Sobrecargas: 0 | Picos > 0.95: 0");

    s = openDevice (44100.0, 256);
    EXPECT_TRUE (statuslines::statisticsText (s).contains ("| Buffer: 5.80 ms |"));

    EXPECT_EQ (statuslines::statisticsText (EngineSnapshot()), "Sin audio");
}
