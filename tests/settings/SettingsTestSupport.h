#pragma once

#include "core/AppDataFolder.h"
#include "engine/MixValues.h"
#include "settings/Presets.h"
#include "support/ScopedAppDataFolder.h"

#include <juce_core/juce_core.h>

#include <array>
#include <tuple>

namespace settingstest
{
using ScopedDataFolder = testsupport::ScopedAppDataFolder;

/** A fresh folder that stands in for the data folder for one test. */
struct TempDataFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-settings-" + juce::Uuid().toString());
    testsupport::ScopedAppDataFolder scoped { folder };

    TempDataFolder() { folder.createDirectory(); }
    ~TempDataFolder() { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }
};

/** The engine's mix members, without an engine. */
struct TestMix
{
    std::array<ChannelParams, piece::count> channels;
    std::array<CymbalResponse, 2> cymbals;
    std::atomic<bool> limiter { true };

    MixValues values() noexcept { return MixValues::of (*this); }
};

using CymbalValues = std::tuple<float, float, float, int, bool, bool>;

inline std::array<CymbalValues, 2> cymbalValues (TestMix& m)
{
    std::array<CymbalValues, 2> out;

    for (size_t i = 0; i < 2; ++i)
    {
        auto& c = m.cymbals[i];
        out[i] = { c.cyCurve, c.cyAttack, c.cySustain, c.cyHard, c.cyNormalize, c.cyOverlap };
    }

    return out;
}

/** Gives every value of the mix something other than its default, varied by seed. */
inline void fillDistinct (TestMix& m, int seed)
{
    for (int i = 0; i < piece::count; ++i)
    {
        auto& ch = m.channels[(size_t) i];
        const float k = (float) ((seed * 7 + i) % 10) / 10.0f; // 0 .. 0.9
        ch.gain = 0.05f + k;
        ch.pan = -0.9f + k;
        ch.mute = (i + seed) % 3 == 0;
        ch.solo = (i + seed) % 4 == 0;
        ch.low = -11.5f + k * 3.0f;
        ch.mid = 3.3f - k;
        ch.high = 0.65f + k;
        ch.lowHz = 41.0f + k * 100.0f;
        ch.midHz = 333.3f + k * 1000.0f;
        ch.highHz = 15999.5f - k * 1000.0f;
        ch.pitch = -0.1f - k;
        ch.threshold = -39.9f + k;
        ch.ratio = 9.99f - k;
        ch.reverb = 0.01f + k;
        ch.bypass = (i + seed) % 2 == 0;
        ch.compress = (i + seed) % 2 == 1;
    }

    for (int i = 0; i < 2; ++i)
    {
        auto& c = m.cymbals[(size_t) i];
        c.cyCurve = 0.36f + 0.1f * (float) (seed + i);
        c.cyAttack = 0.55f + 0.05f * (float) (seed + i);
        c.cySustain = 0.31f + 0.05f * (float) (seed + i);
        c.cyHard = 50 + seed + i;
        c.cyNormalize = false;
        c.cyOverlap = (seed + i) % 2 == 0;
    }

    m.limiter = seed % 2 == 0;
}
} // namespace settingstest
