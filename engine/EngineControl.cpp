#include "engine/EngineControl.h"

#include "engine/AudioEngine.h"
#include "engine/EngineEventHub.h"

#include <juce_audio_devices/juce_audio_devices.h>

static_assert (EngineControl::numVoices == AudioEngine::numVoices);

EngineSnapshot EngineControl::snapshot() const
{
    EngineSnapshot s;

    // The device manager (the session's, none offline) is the message thread's own; the rest
    // are the engine's atomics.
    auto* devices = engine.getDeviceManager();
    if (auto* device = devices != nullptr ? devices->getCurrentAudioDevice() : nullptr)
    {
        s.deviceOpen = true;
        s.deviceType = devices->getCurrentAudioDeviceType();
        s.sampleRate = device->getCurrentSampleRate();
        s.bufferSize = device->getCurrentBufferSizeSamples();
    }

    const auto counters = load();
    s.cpuLoad = counters.cpuLoad;
    s.activeVoices = counters.activeVoices;
    s.overloadCount = counters.overloadCount;
    s.peakCount = counters.peakCount;

    s.pedalPosition = engine.pedalPosition.load (std::memory_order_relaxed);
    s.hiHatCC4 = engine.hiHatCC4.load (std::memory_order_relaxed);
    s.hiHatOpenPercent = engine.hiHatOpenPercent.load (std::memory_order_relaxed);

    for (size_t i = 0; i < (size_t) piece::count; ++i)
    {
        s.lastLayer[i] = engine.lastLayer[i].load (std::memory_order_relaxed);
        const auto& c = engine.channels[i];
        s.pitch[i] = c.pitch.load (std::memory_order_relaxed);
        s.gain[i] = c.gain.load (std::memory_order_relaxed);
        s.reverb[i] = c.reverb.load (std::memory_order_relaxed);
        s.meter[i] = c.meter.load (std::memory_order_relaxed);
    }

    s.masterVolume = engine.masterVolume.load (std::memory_order_relaxed);
    s.musicVolume = engine.player.musicVolume.load (std::memory_order_relaxed);

    s.songLength = engine.player.songLength();
    s.songLoaded = s.songLength > 0.0;
    s.songPosition = engine.player.songPosition();
    s.playing = engine.player.isPlaying();
    s.countingIn = engine.metronome.isCountingIn();
    s.countInRemaining = engine.metronome.getCountInRemaining();
    return s;
}

EngineControl::PieceReading EngineControl::readPiece (PieceId id) const noexcept
{
    PieceReading r;
    if (piece::isValid (id))
        r.lastLayer = engine.lastLayer[(size_t) id].load();
    r.hiHatOpenPercent = engine.hiHatOpenPercent.load();
    r.pedalPosition = engine.pedalPosition.load();
    return r;
}

EngineLoad EngineControl::load() const noexcept
{
    EngineLoad l;
    l.cpuLoad = engine.stats.cpuLoad.load (std::memory_order_relaxed);
    l.activeVoices = engine.stats.activeVoices.load (std::memory_order_relaxed);
    l.overloadCount = engine.stats.overloadCount.load (std::memory_order_relaxed);
    l.peakCount = engine.stats.peakCount.load (std::memory_order_relaxed);
    return l;
}

void EngineControl::prepareOffline (double sampleRate, int blockSize)
{
    engine.prepareToRender (sampleRate, blockSize);
}

void EngineControl::renderOffline (float* const* outputs, int numOutputs, int numFrames) noexcept
{
    engine.renderBlock (outputs, numOutputs, numFrames);
}

int EngineControl::countBusyVoices() const noexcept
{
    return engine.countBusyVoices();
}

MixValues EngineControl::mix() noexcept
{
    return { engine.channels, engine.cymbals, engine.limiter };
}

void EngineControl::setStrip (PieceId id, const strip::Values& values) noexcept
{
    if (piece::isValid (id))
        engine.channels[(size_t) id].store (values);
}

void EngineControl::setCymbal (int crash, const CymbalSettings& settings) noexcept
{
    if (crash < 0 || crash >= (int) engine.cymbals.size())
        return;

    engine.cymbals[(size_t) crash].store (settings);
}

void EngineControl::setLimiter (bool on) noexcept
{
    engine.limiter.store (on);
}

void EngineControl::setMix (const MixState& state) noexcept
{
    mix().store (state);
}

float EngineControl::getStripMeter (PieceId id) const noexcept
{
    return piece::isValid (id) ? engine.channels[(size_t) id].meter.load (std::memory_order_relaxed) : 0.0f;
}

EngineControl::CymbalHits EngineControl::getCymbalHits (int crash) const noexcept
{
    if (crash < 0 || crash >= (int) engine.cymbals.size())
        return {};

    const auto& c = engine.cymbals[(size_t) crash];
    return { c.lastVelocity.load(), c.hitCount.load() };
}

void EngineControl::setCymbalChoke (bool on) noexcept
{
    engine.cymbalChoke.store (on);
}
bool EngineControl::isCymbalChoke() const noexcept
{
    return engine.cymbalChoke.load();
}

void EngineControl::setVariationMode (PieceId id, int mode) noexcept
{
    if (id >= 0 && id < piece::count)
        engine.variationModes[(size_t) id].store (variation::checkedMode (mode));
}

int EngineControl::getVariationMode (PieceId id) const noexcept
{
    return id >= 0 && id < piece::count ? engine.variationModes[(size_t) id].load() : -1;
}

void EngineControl::setVariationSeed (std::uint64_t seed) noexcept
{
    engine.setVariationSeed (seed);
}

MidiHitRouter EngineControl::makeHitRouter() noexcept
{
    MidiHitRouter router (engine.noteMap, engine.pedalPosition, engine.hiHatCC4, engine.hitQueue);
    router.recordSoundless (&engine.takeRecording);
    router.conditionWith (&engine.padParameters);
    return router;
}
MidiHitRouter EngineControl::makeTakePlaybackRouter() noexcept
{
    return MidiHitRouter (engine.noteMap, engine.pedalPosition, engine.hiHatCC4, engine.takeQueue);
}
void EngineControl::setTakeRecording (bool on) noexcept
{
    engine.takeRecording.store (on);
}
std::array<std::atomic<int>, mapKeyCount>& EngineControl::noteMap() noexcept
{
    return engine.noteMap;
}
PadParameters& EngineControl::padParameters() noexcept
{
    return engine.padParameters;
}
void EngineControl::resetPedalPosition() noexcept
{
    engine.pedalPosition.store (-1);
}

int EngineControl::drainEvents (EngineEventHub& hub)
{
    return hub.drain (*engine.events);
}

bool EngineControl::eventsPending() const noexcept
{
    return engine.events->pending() > 0;
}

UiWake& EngineControl::uiWake() noexcept
{
    return engine.uiWake;
}

std::int64_t EngineControl::framesRendered() const noexcept
{
    return engine.framesRendered.load();
}
double EngineControl::getSampleRate() const noexcept
{
    return engine.getSampleRate();
}
void EngineControl::setDeviceMidiLearnGeneration (const std::atomic<int>* generation) noexcept
{
    engine.setDeviceMidiLearnGeneration (generation);
}
int EngineControl::takeDeviceMidi (std::vector<juce::String>& logLines, std::vector<LearnNote>& learnNotes)
{
    return engine.deviceMidi.takeAll (logLines, learnNotes);
}

void EngineControl::setMasterVolume (float value) noexcept
{
    engine.masterVolume.store (value);
}
float EngineControl::getMasterVolume() const noexcept
{
    return engine.masterVolume.load();
}
void EngineControl::setHiHatCC4 (bool on) noexcept
{
    engine.hiHatCC4.store (on);
}
bool EngineControl::isHiHatCC4() const noexcept
{
    return engine.hiHatCC4.load();
}

void EngineControl::setTestHit (PieceId id, int velocity) noexcept
{
    engine.testHit.store (piece::isValid (id) ? id * 128 + juce::jlimit (1, 127, velocity) : -1);
}

bool EngineControl::loadSong (const juce::File& file)
{
    return engine.player.loadSong (file);
}
void EngineControl::setSpeed (double speed)
{
    engine.player.setSpeed (speed);
}
void EngineControl::seekSong (double songSeconds)
{
    engine.player.seekSong (songSeconds);
}

BackingTrackPlayer::PlayResult EngineControl::playSong (int countInSeconds, bool loopSwitchOn, double loopStart,
                                                        double loopEnd)
{
    return engine.player.playSong (countInSeconds, loopSwitchOn, loopStart, loopEnd);
}

void EngineControl::resumeSong()
{
    engine.player.playSong();
}
void EngineControl::stopSong()
{
    engine.player.stopSong();
}
void EngineControl::setMusicVolume (float value) noexcept
{
    engine.player.musicVolume.store (value);
}
float EngineControl::getMusicVolume() const noexcept
{
    return engine.player.musicVolume.load();
}

void EngineControl::setLoop (bool on, double a, double b) noexcept
{
    engine.player.loopA.store (a);
    engine.player.loopB.store (b);
    engine.player.loopOn.store (on);
}

void EngineControl::setKeepPitch (bool on)
{
    engine.player.setKeepPitch (on);
}
bool EngineControl::getKeepPitch() const noexcept
{
    return engine.player.getKeepPitch();
}
double EngineControl::getSpeed() const noexcept
{
    return engine.player.getSpeed();
}
bool EngineControl::hasSong() const noexcept
{
    return engine.player.hasSong();
}
double EngineControl::getSongLength() const noexcept
{
    return engine.player.songLength();
}
double EngineControl::getSongPosition() const noexcept
{
    return engine.player.songPosition();
}
bool EngineControl::isPlaying() const noexcept
{
    return engine.player.isPlaying();
}
bool EngineControl::waitUntilBuffered (int numFrames, int timeoutMs)
{
    return engine.player.waitUntilBuffered (numFrames, timeoutMs);
}

void EngineControl::setMetronomeOn (bool on) noexcept
{
    engine.metronome.metroOn.store (on);
}
void EngineControl::setMetronomeFollowsPlay (bool on) noexcept
{
    engine.metronome.metroFollow.store (on);
}
void EngineControl::setAccent (bool on) noexcept
{
    engine.metronome.accent.store (on);
}
void EngineControl::setBpm (int bpm) noexcept
{
    engine.metronome.bpm.store (bpm);
}
void EngineControl::setBeatsPerBar (int beats) noexcept
{
    engine.metronome.beatsPerBar.store (beats);
}
void EngineControl::setClickVolume (float value) noexcept
{
    engine.metronome.metroVolume.store (value);
}
bool EngineControl::isMetronomeOn() const noexcept
{
    return engine.metronome.metroOn.load();
}
bool EngineControl::isMetronomeFollowsPlay() const noexcept
{
    return engine.metronome.metroFollow.load();
}
bool EngineControl::isAccent() const noexcept
{
    return engine.metronome.accent.load();
}
int EngineControl::getBpm() const noexcept
{
    return engine.metronome.bpm.load();
}
int EngineControl::getBeatsPerBar() const noexcept
{
    return engine.metronome.beatsPerBar.load();
}
float EngineControl::getClickVolume() const noexcept
{
    return engine.metronome.metroVolume.load();
}
void EngineControl::setClickBars (int barsOn, int barsOff) noexcept
{
    engine.metronome.clickBarsOn.store (barsOn);
    engine.metronome.clickBarsOff.store (barsOff);
}
void EngineControl::setClickBarsOff (int barsOff) noexcept
{
    engine.metronome.clickBarsOff.store (barsOff);
}
void EngineControl::restartClickBars() noexcept
{
    engine.metronome.restartClickBars();
}

void EngineControl::requestCountIn (int seconds) noexcept
{
    engine.metronome.requestCountIn (seconds);
}
void EngineControl::cancelCountIn() noexcept
{
    engine.metronome.cancelCountIn();
}
bool EngineControl::takeCountInDone() noexcept
{
    return engine.metronome.takeCountInDone();
}
int EngineControl::countInSecondsLeft() const noexcept
{
    const int requested = engine.metronome.getCountInRequest();
    return requested > 0 ? requested : engine.metronome.getCountInRemaining();
}
bool EngineControl::isStartPending() const noexcept
{
    return engine.metronome.isStartPending();
}
bool EngineControl::isSongStartDue() const noexcept
{
    const auto& m = engine.metronome;
    return m.isStartPending() && m.getCountInRequest() == 0 && m.getCountInRemaining() == 0;
}
