#include "practice/TakeFile.h"

#include <algorithm>
#include <cmath>

namespace
{
void writeVarLen (juce::OutputStream& out, std::int64_t value)
{
    auto v = (std::uint32_t) juce::jlimit<std::int64_t> (0, 0x0fffffff, value);
    std::uint8_t bytes[4];
    int n = 0;
    bytes[n++] = (std::uint8_t) (v & 0x7f);
    while ((v >>= 7) != 0)
        bytes[n++] = (std::uint8_t) ((v & 0x7f) | 0x80);
    while (n > 0)
        out.writeByte ((char) bytes[--n]);
}

void writeMeta (juce::OutputStream& out, std::int64_t delta, int type, const void* data, size_t size)
{
    writeVarLen (out, delta);
    out.writeByte ((char) 0xff);
    out.writeByte ((char) type);
    writeVarLen (out, (std::int64_t) size);
    if (size > 0)
        out.write (data, size);
}

int dataBytesOf (int status)
{
    const int type = status & 0xf0;
    return type == 0xc0 || type == 0xd0 ? 1 : 2;
}

/** Ticks longer than a variable-length quantity holds are split into empty steps: a take
    of many hours at a fast tempo has gaps longer than 2^28 ticks only in theory, but a
    gap must never be written wrong. */
void writeDelta (juce::OutputStream& out, std::int64_t& delta)
{
    constexpr std::int64_t largest = 0x0fffffff;
    while (delta > largest)
    {
        // A text meta event of no bytes carries the time.
        writeMeta (out, largest, 0x01, nullptr, 0);
        delta -= largest;
    }
}
} // namespace

TakeFileWriter::TakeFileWriter (const TakeInfo& infoToUse, const juce::File& targetFile)
    : info (infoToUse), target (targetFile)
{
    info.sampleRate = info.sampleRate > 0.0 ? info.sampleRate : 48000.0;
    origin = info.startFrame - (std::int64_t) std::llround (info.fileStart * info.sampleRate);
    firstBpm = (double) juce::jlimit (30, 300, info.bpm);
    segments.push_back ({ origin, 0, firstBpm });
    target.getParentDirectory().createDirectory();
    notesFile = std::make_unique<juce::TemporaryFile> (target);
    notes = std::make_unique<juce::FileOutputStream> (notesFile->getFile());
    failed = ! notes->openedOk();
    latestFrame = origin;
}

TakeFileWriter::~TakeFileWriter() = default;

std::int64_t TakeFileWriter::tickWith (const Segment& s, std::int64_t frame) const noexcept
{
    const double beats = (double) (frame - s.frame) * s.bpm / (60.0 * info.sampleRate);
    return s.tick + (std::int64_t) std::llround (beats * ticksPerQuarter);
}

std::int64_t TakeFileWriter::tickAt (std::int64_t frame) const noexcept
{
    if (frame <= origin)
        return 0;
    const Segment* s = &segments.front();
    for (const auto& candidate : segments)
        if (candidate.frame <= frame)
            s = &candidate;
    return std::max<std::int64_t> (0, tickWith (*s, frame));
}

std::int64_t TakeFileWriter::offFrames() const noexcept
{
    const double bpm = segments.back().bpm;
    return std::max<std::int64_t> (1, std::llround ((double) generatedNoteOffTicks / ticksPerQuarter * 60.0 / bpm
                                                    * info.sampleRate));
}

void TakeFileWriter::changeTempo (std::int64_t frame, double bpm)
{
    auto tick = tickAt (frame);
    // A beat is a quarter note: where rounding put it a tick or two off the beat grid,
    // the new tempo starts on the grid.
    const auto onGrid = (tick + ticksPerQuarter / 2) / ticksPerQuarter * ticksPerQuarter;
    if (std::abs (onGrid - tick) <= 3)
        tick = onGrid;
    tick = std::max (tick, lastTempoTick);
    segments.push_back ({ frame, tick, bpm });

    const auto micros = (std::uint32_t) std::llround (60.0e6 / bpm);
    const std::uint8_t data[3] = { (std::uint8_t) (micros >> 16), (std::uint8_t) (micros >> 8), (std::uint8_t) micros };
    auto delta = tick - lastTempoTick;
    writeDelta (tempoTrack, delta);
    writeMeta (tempoTrack, delta, 0x51, data, 3);
    lastTempoTick = tick;
}

void TakeFileWriter::insert (std::int64_t frame, const Item& item, Key* keyOut)
{
    const Key key { std::max (frame, origin), arrivals++ };
    pending.emplace (key, item);
    if (keyOut != nullptr)
        *keyOut = key;
}

void TakeFileWriter::add (const TakeEvent& e)
{
    if (e.kind == TakeEvent::Kind::beat)
    {
        const double bpm = e.bpm;
        if (std::isfinite (bpm) && bpm >= 1.0 && bpm <= 1000.0 && std::abs (bpm - segments.back().bpm) > 1.0e-3
            && e.frame >= segments.back().frame)
            changeTempo (e.frame, bpm);
    }
    else if (e.kind == TakeEvent::Kind::midi && e.a >= 0x80 && e.a < 0xf0)
    {
        const int type = e.type();
        const auto slot = (size_t) ((e.a & 0x0f) * 128 + e.b);
        const bool noteOn = type == 0x90 && e.c > 0;
        const bool noteOff = type == 0x80 || (type == 0x90 && e.c == 0);
        auto& open = openNotes[slot];

        if (noteOn || noteOff)
        {
            // A sounding note's generated note-off is replaced by the module's, and comes
            // no later than the note's next strike.
            if (open)
            {
                auto it = pending.find (*open);
                if (it != pending.end() && (noteOff || it->first.first > e.frame))
                {
                    const auto item = it->second;
                    pending.erase (it);
                    if (noteOn)
                        insert (e.frame, item);
                }
                open.reset();
                if (noteOff)
                    insert (e.frame, { { e.a, e.b, e.c }, false });
            }
            if (noteOn)
            {
                insert (e.frame, { { e.a, e.b, e.c }, false });
                Key key;
                insert (e.frame + offFrames(), { { (std::uint8_t) (0x80 | (e.a & 0x0f)), e.b, 0 }, true }, &key);
                open = key;
            }
        }
        else
        {
            insert (e.frame, { { e.a, e.b, e.c }, false });
        }
    }

    latestFrame = std::max (latestFrame, e.frame);
    emitUpTo (latestFrame - (std::int64_t) std::llround (noteOffLookaheadSeconds * info.sampleRate));
}

void TakeFileWriter::emit (const Key& key, const Item& item)
{
    if (item.generatedOff)
    {
        auto& open = openNotes[(size_t) ((item.bytes[0] & 0x0f) * 128 + item.bytes[1])];
        if (open && *open == key)
            open.reset();
    }

    while (segments.size() > 1 && segments[1].frame <= key.first)
        segments.pop_front();
    const auto tick = std::max (lastNoteTick, tickAt (key.first));
    auto delta = tick - lastNoteTick;
    writeDelta (*notes, delta);
    writeVarLen (*notes, delta);
    notes->write (item.bytes, (size_t) (1 + dataBytesOf (item.bytes[0])));
    lastNoteTick = tick;
}

void TakeFileWriter::emitUpTo (std::int64_t frame)
{
    while (! pending.empty() && pending.begin()->first.first < frame)
    {
        const auto it = pending.begin();
        const auto key = it->first;
        const auto item = it->second;
        pending.erase (it);
        emit (key, item);
    }
}

bool TakeFileWriter::write (std::int64_t endFrame)
{
    emitUpTo (std::numeric_limits<std::int64_t>::max());
    if (failed || notes == nullptr)
        return false;

    const auto endTick = std::max ({ lastNoteTick, lastTempoTick, tickAt (std::max (endFrame, latestFrame)) });
    auto delta = endTick - lastNoteTick;
    writeDelta (*notes, delta);
    writeMeta (*notes, delta, 0x2f, nullptr, 0);
    notes->flush();
    if (notes->getStatus().failed())
        return false;
    const auto notesBytes = notes->getPosition();
    notes.reset();

    // Track 0: name, the take's text, the bar, the first tempo, then the tempo changes.
    juce::MemoryOutputStream head;
    const juce::String name ("Tiskalon Studio");
    writeMeta (head, 0, 0x03, name.toRawUTF8(), name.getNumBytesAsUTF8());
    const auto text = info.toText();
    writeMeta (head, 0, 0x01, text.toRawUTF8(), text.getNumBytesAsUTF8());
    const std::uint8_t bar[4] = { (std::uint8_t) juce::jlimit (1, 32, info.beatsPerBar), 2, 24, 8 };
    writeMeta (head, 0, 0x58, bar, 4);
    // The first tempo is the one the file starts with; later changes follow in tempoTrack.
    const auto micros = (std::uint32_t) std::llround (60.0e6 / firstBpm);
    const std::uint8_t tempo[3] = { (std::uint8_t) (micros >> 16), (std::uint8_t) (micros >> 8), (std::uint8_t) micros };
    writeMeta (head, 0, 0x51, tempo, 3);
    head.write (tempoTrack.getData(), tempoTrack.getDataSize());
    auto tempoDelta = endTick - lastTempoTick;
    writeDelta (head, tempoDelta);
    writeMeta (head, tempoDelta, 0x2f, nullptr, 0);

    juce::TemporaryFile whole (target);
    {
        juce::FileOutputStream out (whole.getFile());
        if (! out.openedOk())
            return false;
        out.write ("MThd", 4);
        out.writeIntBigEndian (6);
        out.writeShortBigEndian (1);
        out.writeShortBigEndian (2);
        out.writeShortBigEndian (ticksPerQuarter);
        out.write ("MTrk", 4);
        out.writeIntBigEndian ((int) head.getDataSize());
        out.write (head.getData(), head.getDataSize());
        out.write ("MTrk", 4);
        out.writeIntBigEndian ((int) notesBytes);
        juce::FileInputStream in (notesFile->getFile());
        if (! in.openedOk() || out.writeFromInputStream (in, -1) != notesBytes)
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return whole.overwriteTargetFileWithTemporary();
}

//==============================================================================
std::optional<TakeFileContents> readTakeFile (juce::InputStream& in)
{
    juce::MidiFile midi;
    if (! midi.readFrom (in, false))
        return std::nullopt;

    TakeFileContents contents;
    for (int t = 0; t < midi.getNumTracks() && ! contents.isTake; ++t)
        for (const auto* holder : *midi.getTrack (t))
            if (holder->message.isTextMetaEvent() && holder->message.getMetaEventType() == 0x01)
                if (contents.info.fromText (TakeInfo::textFromBytes (holder->message.getMetaEventData(),
                                                                     holder->message.getMetaEventLength())))
                {
                    contents.isTake = true;
                    break;
                }

    midi.convertTimestampTicksToSeconds();
    constexpr double longestSeconds = 1.0e9;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
            if (const auto time = holder->message.getTimeStamp(); ! std::isfinite (time) || time > longestSeconds)
                return std::nullopt;

    contents.performance.messages = messagesFromMidi (midi, contents.info.sampleRate);
    contents.performance.lastSeconds = std::max (0.0, midi.getLastTimestamp());
    contents.lengthSeconds = std::max (0.0, contents.performance.lastSeconds - contents.info.fileStart);
    return contents;
}

std::optional<TakeFileContents> readTakeFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;
    return readTakeFile (in);
}
