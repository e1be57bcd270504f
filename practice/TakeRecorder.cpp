#include "practice/TakeRecorder.h"

#include "practice/TakeNames.h"

#include <cmath>

TakeRecorder::TakeRecorder (juce::File takesFolder) : folder (std::move (takesFolder)) {}

TakeRecorder::~TakeRecorder()
{
    if (writer != nullptr)
        stop (info.startFrame);
}

std::optional<TakeEvent> TakeRecorder::messageOf (const EngineEvent& e) noexcept
{
    // Events without a channel did not come from MIDI; the factory map's channel stands in.
    const int channel = juce::jlimit (1, 16, e.channel > 0 ? e.channel : 10) - 1;
    switch (e.kind)
    {
        case EngineEvent::Kind::hit:
            if (e.note < 0 || e.channel <= 0)
                return std::nullopt; // a test hit: nothing the drummer played
            return TakeEvent::midiMessage (e.frame, 0x90 | channel, e.note, juce::jlimit (1, 127, e.velocity));
        case EngineEvent::Kind::pedal:
            return TakeEvent::midiMessage (e.frame, 0xb0 | channel, 4, juce::jlimit (0, 127, e.value));
        case EngineEvent::Kind::choke:
            if (e.note < 0)
                return std::nullopt;
            return TakeEvent::midiMessage (e.frame, 0xa0 | channel, e.note, juce::jlimit (0, 127, e.value));
        case EngineEvent::Kind::message:
            if (e.velocity < 0x80 || e.velocity >= 0xf0)
                return std::nullopt;
            return TakeEvent::midiMessage (e.frame, e.velocity, e.note, e.value);
        case EngineEvent::Kind::beat:
        case EngineEvent::Kind::countInStep:
        case EngineEvent::Kind::songClock:
            break;
    }
    return std::nullopt;
}

void TakeRecorder::handle (const EngineEvent& raw)
{
    // The engine clock starts again from 0 when the device restarts or a kit is swapped in;
    // the take's clock runs on across that, as if the restart had taken no time.
    if (raw.frame + clockResetFrames < lastRawFrame)
        clockBase += lastRawFrame - raw.frame;
    lastRawFrame = raw.frame;
    EngineEvent e = raw;
    e.frame += clockBase;

    if (e.kind == EngineEvent::Kind::beat)
    {
        lastBeat = e;
        if (e.beat == 0)
            lastDownbeat = e;
        if (writer != nullptr && e.frame >= info.startFrame)
            record (TakeEvent::metronomeBeat (e.frame, e.beat, e.beatsPerBar, e.bpm, e.audible));
        return;
    }

    if (writer == nullptr || e.frame < info.startFrame)
        return;
    if (const auto m = messageOf (e))
        record (*m);
}

void TakeRecorder::record (const TakeEvent& e)
{
    writer->push (e);
    ++events;
}

bool TakeRecorder::start (TakeInfo newInfo)
{
    if (writer != nullptr)
        return false;

    info = newInfo;
    info.fileStart = 0.0;
    if (info.startFrame + clockResetFrames < lastRawFrame)
        clockBase += lastRawFrame - info.startFrame;
    lastRawFrame = std::max (lastRawFrame, info.startFrame);
    info.startFrame += clockBase;

    // With the metronome running, the file begins on the downbeat of the bar the take
    // starts in, so that its bars fall on the clicks.
    std::optional<EngineEvent> downbeat;
    if (lastDownbeat && lastBeat && lastDownbeat->frame <= info.startFrame && info.sampleRate > 0.0)
    {
        const double beatFrames = 60.0 / juce::jmax (1.0f, lastBeat->bpm) * info.sampleRate;
        const double barFrames = beatFrames * juce::jmax (1, lastDownbeat->beatsPerBar);
        const bool recent = (double) (info.startFrame - lastBeat->frame) < 1.5 * beatFrames
                            && (double) (info.startFrame - lastDownbeat->frame) < barFrames + beatFrames;
        if (recent)
        {
            downbeat = lastDownbeat;
            info.fileStart = (double) (info.startFrame - lastDownbeat->frame) / info.sampleRate;
            info.bpm = juce::roundToInt (lastDownbeat->bpm);
            info.beatsPerBar = lastDownbeat->beatsPerBar;
        }
    }

    const auto stem = takenames::uniqueStem (folder, takenames::takeStem (info.startTime, info.songTitle));
    const auto journalFile = folder.getChildFile (stem + takejournal::extension);
    auto journal = std::make_unique<TakeJournalWriter> (journalFile, info,
                                                        sinkFactory ? sinkFactory (journalFile) : nullptr);
    if (! journal->ok())
        return false;

    writer = std::move (journal);
    events = 0;
    if (downbeat)
        writer->push (TakeEvent::metronomeBeat (downbeat->frame, 0, downbeat->beatsPerBar, downbeat->bpm,
                                                downbeat->audible));
    // Beats between the downbeat and the start came before it: the file's tempo map needs them.
    if (downbeat && lastBeat && lastBeat->frame > downbeat->frame && lastBeat->frame < info.startFrame)
        writer->push (TakeEvent::metronomeBeat (lastBeat->frame, lastBeat->beat, lastBeat->beatsPerBar,
                                                lastBeat->bpm, lastBeat->audible));
    return true;
}

double TakeRecorder::writtenSeconds() const noexcept
{
    if (writer == nullptr || info.sampleRate <= 0.0)
        return 0.0;
    return (double) std::max<std::int64_t> (0, writer->lastWrittenFrame() - info.startFrame) / info.sampleRate;
}

TakeRecorder::Stopped TakeRecorder::stop (std::int64_t endFrame)
{
    Stopped stopped;
    if (writer == nullptr)
        return stopped;

    writer->push (TakeEvent::endOfTake (std::max (endFrame + clockBase, info.startFrame)));
    writer->finish();
    stopped.journal = writer->getFile();
    stopped.journalOk = writer->ok() && writer->droppedEvents() == 0;
    stopped.events = events;
    stopped.failure = writer->failure();
    stopped.lostEvents = writer->lostEvents() + writer->droppedEvents();
    writer.reset();
    return stopped;
}
