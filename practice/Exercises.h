#pragma once

#include <cstdint>

namespace practice
{
/** "Clic intermitente": N bars with the click, then M bars without, over and over,
    counted from the bar the metronome started on. */
struct ClickPattern
{
    int barsOn = 2;  // 1 or more
    int barsOff = 2; // 0 = the click always sounds

    bool isAudible (std::int64_t bar) const noexcept
    {
        const int on = barsOn < 1 ? 1 : barsOn;
        const int off = barsOff < 0 ? 0 : barsOff;
        if (off == 0 || bar < 0)
            return true;
        return bar % (on + off) < on;
    }
};

/** "Subir tempo": from a start tempo, +S BPM every K bars up to a target; with "solo si
    preciso" a raise is due only when the spread of the last K bars was within X ms. */
class TempoRamp
{
public:
    struct Settings
    {
        int startBpm = 80;
        int stepBpm = 5;    // 1 or more
        int everyBars = 4;  // 1 or more
        int targetBpm = 140;
        bool onlyIfPrecise = false; // "solo si preciso"
        double maxSpreadMs = 15.0;
    };

    TempoRamp() = default;
    explicit TempoRamp (const Settings& s) noexcept { restart (s); }

    void restart (const Settings& s) noexcept;

    /** A bar ended; spreadMs and hits are the figures of the bars since the last decision.
        Returns the tempo to play from now on. */
    int barEnded (double spreadMs, int hits) noexcept;

    int currentBpm() const noexcept { return bpm; }
    bool reachedTarget() const noexcept { return bpm == settings.targetBpm; }
    int barsSinceDecision() const noexcept { return bars; }
    const Settings& getSettings() const noexcept { return settings; }

private:
    Settings settings;
    int bpm = 80;
    int bars = 0;
};
} // namespace practice
