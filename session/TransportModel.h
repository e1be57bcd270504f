#pragma once

#include "session/TapTempo.h"
#include "settings/PracticeSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

class EngineControl;

/** Ids of the count-in and bar lists, as the tempo and loop window and "practice.xml" hold them. */
namespace transport
{
/** Count-in list: id = seconds + 1, "Sin cuenta" is id 1; ids below 2 (also the empty choice) count
    nothing. */
inline constexpr int countInSecondsForId (int countInId) noexcept
{
    return countInId >= 2 ? countInId - 1 : 0;
}

/** Bar list: id = beats per bar; ids below 3 (2/4 and the empty choice) count 2. */
inline constexpr int beatsPerBarForId (int barId) noexcept
{
    return barId < 3 ? 2 : barId;
}
} // namespace transport

/** The transport both pages share: speed, "Tono fijo", tempo, metronome (on, follows Play,
    accent, bar, click volume), count-in, "Sin batería", the loop A/B and the song the player
    has loaded. The play page's tempo and loop window and the "Practicar" page both read and
    change it here; neither drives the other's controls.

    Every change is brought into the range and onto the step the controls show, pushed to the
    engine through its facade, and told to every listener; a change of one of the values
    "practice.xml" keeps also calls the store hook (the session writes the file). Setting a
    value it already has does nothing. Message thread only. */
class TransportModel
{
public:
    static constexpr int minBpm = 30, maxBpm = 300;
    static constexpr double minSpeed = 25.0, maxSpeed = 150.0, speedStep = 5.0; // percent
    static constexpr double volumeStep = 0.01;

    explicit TransportModel (EngineControl& engine);

    //==============================================================================
    // The stored values.

    /** What "practice.xml" keeps, as the model holds it. */
    PracticeSettings getSettings() const;
    /** Takes stored values (into range, an id that names no list item as 0), pushes everything to
        the engine once and tells the listeners; the store hook is not called. */
    void applySettings (const PracticeSettings& stored);
    /** Sends every value to the engine; "Metronomo" is left as the engine has it. */
    void pushToEngine();
    /** Sends every value to the engine, "Metronomo" too unless it follows Play (after
        something else set the engine's transport for a while: a take playing back). */
    void restoreEngine();

    void setSpeedPercent (double percent);
    double getSpeedPercent() const noexcept { return values.speed; }
    void setKeepPitch (bool on);
    bool getKeepPitch() const noexcept { return values.keepPitch; }
    void setBpm (double bpm);
    int getBpm() const noexcept { return (int) values.bpm; }
    void setClickVolume (double volume);
    double getClickVolume() const noexcept { return values.volume; }
    void setCountInId (int id);
    int getCountInId() const noexcept { return values.count; }
    void setBarId (int id);
    int getBarId() const noexcept { return values.signature; }
    void setAccent (bool on);
    bool getAccent() const noexcept { return values.accent; }
    void setMetronomeFollowsPlay (bool on);
    bool getMetronomeFollowsPlay() const noexcept { return values.metroFollow; }
    /** "Sin batería": song folders play without their drum stems; a loaded song is decoded again
        from where it is, so the drums go (or come back) at once. */
    void setDrumStemsMuted (bool on);
    bool getDrumStemsMuted() const noexcept { return values.drumStemsMuted; }

    /** "Tap Tempo" at nowMs (a monotonic millisecond counter): from the second tap of a series
        on, the tempo follows. Both pages' buttons tap the same series. */
    void tap (double nowMs);

    //==============================================================================
    // "Metronomo": not stored. While the metronome follows Play, Play switches it, and a
    // switch asked for here is ignored.
    void setMetronomeOn (bool on);
    bool isMetronomeOn() const noexcept { return metronomeOn; }
    bool canSwitchMetronome() const noexcept { return ! values.metroFollow; }

    //==============================================================================
    // The loop A/B (song seconds) and its switch; not stored.
    void setLoop (double start, double end);
    void setLoopSwitch (bool on);
    bool isLoopSwitchOn() const noexcept { return loopSwitch; }
    double getLoopStart() const noexcept { return loopStart; }
    double getLoopEnd() const noexcept { return loopEnd; }
    /** The loop the engine plays: the switch is on and B > A. */
    bool isLoopActive() const noexcept { return loopSwitch && loopEnd > loopStart; }
    /** (A, B) while the switch is on, else (0, 0). */
    std::pair<double, double> getLoopRange() const noexcept;

    //==============================================================================
    /** The song the player has loaded (empty when none); the play page sets it on a load. */
    void setSongFile (const juce::File& file);
    const juce::File& getSongFile() const noexcept { return songFile; }

    //==============================================================================
    /** Called after every change; returns an id for removeListener. */
    int addListener (std::function<void()> listener);
    void removeListener (int id);
    /** Called after a change of a stored value. */
    std::function<void()> onStore;

private:
    void changed (bool stored);

    /** field = value, then push (the engine's side) and the change; nothing when it is equal. */
    template <typename Value, typename Push>
    void update (Value& field, const Value& value, Push&& push, bool stored = true)
    {
        if (field == value)
            return;
        field = value;
        push();
        changed (stored);
    }

    EngineControl& engine;
    PracticeSettings values;
    bool metronomeOn = false;
    double loopStart = 0.0, loopEnd = 0.0;
    bool loopSwitch = false;
    juce::File songFile;
    TapTempo tapTempo;

    std::vector<std::pair<int, std::function<void()>>> listeners;
    int lastListenerId = 0;

    JUCE_DECLARE_NON_COPYABLE (TransportModel)
};
