/*
 * Holds the transport values and sends each accepted change along one path: a setter normalises
 * the value, update() stores it and runs the engine push, then changed() calls the store hook and
 * the listeners. The field is written before the push runs, so the push lambdas read the new value
 * from the model. Loading settings and moving the loop bypass update() and call changed()
 * themselves, without the store hook.
 */
#include "session/TransportModel.h"

#include "engine/EngineControl.h"
#include "engine/SongFolder.h"

#include <cmath>

namespace
{
/** Onto the step grid from the range's start, then into the range: what the window's sliders
    make of a value, so a stored value reads back as the slider shows it. */
double snapped (double value, double start, double end, double step) noexcept
{
    // Without this, not-a-number would pass through the arithmetic to the engine. Infinities take
    // the start as well, so plus infinity gives the minimum, not the maximum.
    if (! std::isfinite (value))
        value = start;
    // Adding 0.5 before floor rounds to the nearest step: speed 87 on 25..150 by 5 gives floor
    // (12.4 + 0.5) = 12 steps, so 85.
    value = start + step * std::floor ((value - start) / step + 0.5);
    return juce::jlimit (start, end, value);
}

// The accepted ids stand for 0, 3, 4, 5 and 10 seconds. Any other becomes 0, which also counts
// nothing.
int countInIdOrNone (int id) noexcept
{
    return id == 1 || id == 4 || id == 5 || id == 6 || id == 11 ? id : 0;
}

// A rejected id such as 5 becomes 0, which beatsPerBarForId() turns into 2 beats.
int barIdOrNone (int id) noexcept
{
    return id == 2 || id == 3 || id == 4 || id == 6 ? id : 0;
}
} // namespace

TransportModel::TransportModel (EngineControl& engineToUse) : engine (engineToUse)
{
}

PracticeSettings TransportModel::getSettings() const
{
    return values;
}

void TransportModel::applySettings (const PracticeSettings& stored)
{
    // Fields are assigned directly, since the setters would call the store hook and the listeners
    // once per value, with the rest still old.
    values.speed = snapped (stored.speed, minSpeed, maxSpeed, speedStep);
    values.bpm = snapped (stored.bpm, minBpm, maxBpm, 1.0);
    values.volume = snapped (stored.volume, 0.0, 1.0, volumeStep);
    values.count = countInIdOrNone (stored.count);
    values.signature = barIdOrNone (stored.signature);
    values.metroFollow = stored.metroFollow;
    values.accent = stored.accent;
    values.keepPitch = stored.keepPitch;
    values.drumStemsMuted = stored.drumStemsMuted;
    pushToEngine();
    changed (false);
}

void TransportModel::pushToEngine()
{
    songfolder::setDrumStemsMuted (values.drumStemsMuted);
    engine.setKeepPitch (values.keepPitch);
    engine.setSpeed (values.speed / 100.0);
    engine.setBpm ((int) values.bpm);
    engine.setClickVolume ((float) values.volume);
    engine.setBeatsPerBar (transport::beatsPerBarForId (values.signature));
    engine.setAccent (values.accent);
    engine.setMetronomeFollowsPlay (values.metroFollow);
}

// Calls the engine unconditionally: the setters would skip values the model already holds, though
// the engine may hold others by now.
void TransportModel::restoreEngine()
{
    pushToEngine();
    if (canSwitchMetronome())
        engine.setMetronomeOn (metronomeOn);
}

void TransportModel::setSpeedPercent (double percent)
{
    update (values.speed, snapped (percent, minSpeed, maxSpeed, speedStep), [this] { engine.setSpeed (values.speed / 100.0); });
}

void TransportModel::setKeepPitch (bool on)
{
    update (values.keepPitch, on, [this] { engine.setKeepPitch (values.keepPitch); });
}

void TransportModel::setBpm (double bpm)
{
    update (values.bpm, snapped (bpm, minBpm, maxBpm, 1.0), [this] { engine.setBpm ((int) values.bpm); });
}

void TransportModel::setClickVolume (double volume)
{
    update (values.volume, snapped (volume, 0.0, 1.0, volumeStep), [this] { engine.setClickVolume ((float) values.volume); });
}

void TransportModel::setCountInId (int id)
{
    update (values.count, countInIdOrNone (id), [] {}); // read again at each Play
}

void TransportModel::setBarId (int id)
{
    update (values.signature, barIdOrNone (id),
            [this] { engine.setBeatsPerBar (transport::beatsPerBarForId (values.signature)); });
}

void TransportModel::setAccent (bool on)
{
    update (values.accent, on, [this] { engine.setAccent (values.accent); });
}

void TransportModel::setMetronomeFollowsPlay (bool on)
{
    update (values.metroFollow, on, [this] { engine.setMetronomeFollowsPlay (values.metroFollow); });
}

void TransportModel::setDrumStemsMuted (bool on)
{
    update (values.drumStemsMuted, on,
            [this]
            {
                // Set before the seek, so that what is decoded again already follows the new
                // choice.
                songfolder::setDrumStemsMuted (values.drumStemsMuted);
                // The read-ahead holds decoded song ahead of the ear: decoded again from here,
                // the drums go (or come back) at once instead of a ring's length later.
                if (engine.getSongLength() > 0.0)
                    engine.seekSong (engine.getSongPosition());
            });
}

void TransportModel::tap (double nowMs)
{
    // Accepted gaps of 2000 down to 200 ms give 30 to 300 bpm, which is the model's own range, so
    // setBpm() in effect only rounds to a whole number.
    if (const auto bpm = tapTempo.tap (nowMs))
        setBpm (*bpm);
}

void TransportModel::setMetronomeOn (bool on)
{
    if (canSwitchMetronome())
        update (metronomeOn, on, [this] { engine.setMetronomeOn (metronomeOn); }, false);
}

void TransportModel::setLoop (double start, double end)
{
    // Both ends are compared together, so moving both tells the listeners once. An end before the
    // start is kept as given; isLoopActive() is what rules it out.
    if (start == loopStart && end == loopEnd)
        return;
    loopStart = start;
    loopEnd = end;
    changed (false);
}

void TransportModel::setLoopSwitch (bool on)
{
    update (loopSwitch, on, [] {}, false);
}

std::pair<double, double> TransportModel::getLoopRange() const noexcept
{
    // Depends on the switch alone: the pair may be empty or reversed, so a caller that needs a
    // playable loop checks isLoopActive().
    if (loopSwitch)
        return { loopStart, loopEnd };
    return { 0.0, 0.0 };
}

void TransportModel::setSongFile (const juce::File& file)
{
    update (songFile, file, [] {}, false);
}

int TransportModel::addListener (std::function<void()> listener)
{
    // Ids count up from 1 and are not reused after a removal, so an old id cannot remove a newer
    // listener.
    listeners.emplace_back (++lastListenerId, std::move (listener));
    return lastListenerId;
}

void TransportModel::removeListener (int id)
{
    listeners.erase (std::remove_if (listeners.begin(), listeners.end(), [id] (const auto& l) { return l.first == id; }),
                     listeners.end());
}

void TransportModel::changed (bool stored)
{
    if (stored && onStore)
        onStore();
    // By id, so that a listener that removes one (itself among them) leaves the others called.
    std::vector<int> ids;
    ids.reserve (listeners.size());
    for (const auto& l : listeners)
        ids.push_back (l.first);
    // Each id is looked up afresh because a listener may add or remove entries. One removed
    // meanwhile is skipped, and one added is not part of this round. The break matters too: after
    // the call the inner loop's iterators may be invalid.
    for (const int id : ids)
        for (const auto& l : listeners)
            if (l.first == id)
            {
                auto fn = l.second; // a copy: the listener may remove itself
                fn();
                break;
            }
}
