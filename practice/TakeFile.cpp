#include "practice/TakeFile.h"

#include "practice/TakeFileAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

/** A scratch file beside target that the takes list does not take for a take (the
    framework's temporary file keeps the ".mid" of its target): the list reads the folder
    while a journal is being turned into a take. */
juce::File scratchFileFor (const juce::File& target)
{
    return target.getParentDirectory().getNonexistentChildFile (
        "." + target.getFileNameWithoutExtension() + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
        ".part", false);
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
    notesFile = std::make_unique<juce::TemporaryFile> (target, scratchFileFor (target));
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

    juce::TemporaryFile whole (target, scratchFileFor (target));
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

    // A meta event cut short (by the end of its track), or a tempo of fewer than three
    // bytes, is refused: the framework reads a tempo's bytes from past the message, so
    // the file's times would be chance.
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto* d = holder->message.getRawData();
            const int n = holder->message.getRawDataSize();
            if (n >= 1 && d[0] == 0xff)
            {
                const auto length = n >= 2 ? juce::MidiMessage::readVariableLengthValue (d + 2, n - 2)
                                           : juce::MidiMessage::VariableLengthValue {};
                if (! length.isValid() || 2 + length.bytesUsed + length.value != n || (d[1] == 0x51 && length.value < 3))
                    return std::nullopt;
            }
        }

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
    const auto in = takefiles::openForReading (file, takefiles::maxTakeBytes);
    if (in == nullptr)
        return std::nullopt;
    return readTakeFile (*in);
}

//==============================================================================
namespace
{
/** The stream's bytes through a buffer, with the count of those taken. */
class ByteSource
{
public:
    explicit ByteSource (juce::InputStream& s) : in (s) {}

    /** The next byte, or -1 at the end of input. */
    int next()
    {
        if (pushedBack > 0)
        {
            ++taken;
            return pushed[--pushedBack];
        }
        if (pos == size && ! refill())
            return -1;
        ++taken;
        return buffer[pos++];
    }

    /** Gives back a byte taken with next() (at most four). */
    void pushBack (int b)
    {
        jassert (pushedBack < 4);
        pushed[pushedBack++] = (std::uint8_t) b;
        --taken;
    }

    /** Up to n bytes into dest (which may be null: skipped); the number taken. */
    std::int64_t take (std::uint8_t* dest, std::int64_t n)
    {
        std::int64_t done = 0;
        while (done < n && pushedBack > 0)
        {
            const auto b = (std::uint8_t) next();
            --taken;
            if (dest != nullptr)
                dest[done] = b;
            ++done;
        }
        while (done < n)
        {
            if (pos == size && ! refill())
                break;
            const auto part = (size_t) std::min<std::int64_t> (n - done, (std::int64_t) (size - pos));
            if (dest != nullptr)
                std::memcpy (dest + done, buffer + pos, part);
            pos += part;
            done += (std::int64_t) part;
        }
        taken += done;
        return done;
    }

    bool read32 (std::uint32_t& v)
    {
        std::uint8_t b[4];
        if (take (b, 4) != 4)
            return false;
        v = ((std::uint32_t) b[0] << 24) | ((std::uint32_t) b[1] << 16) | ((std::uint32_t) b[2] << 8) | b[3];
        return true;
    }

    bool read16 (std::uint16_t& v)
    {
        std::uint8_t b[2];
        if (take (b, 2) != 2)
            return false;
        v = (std::uint16_t) ((b[0] << 8) | b[1]);
        return true;
    }

    std::int64_t bytesTaken() const noexcept { return taken; }

private:
    bool refill()
    {
        const int got = in.read (buffer, (int) sizeof (buffer));
        pos = 0;
        size = got > 0 ? (size_t) got : 0;
        return size > 0;
    }

    juce::InputStream& in;
    std::uint8_t buffer[1 << 16];
    size_t pos = 0, size = 0;
    std::int64_t taken = 0;
    std::uint8_t pushed[4] {};
    int pushedBack = 0;
};

constexpr std::uint32_t fourCC (const char* c)
{
    return ((std::uint32_t) (std::uint8_t) c[0] << 24) | ((std::uint32_t) (std::uint8_t) c[1] << 16)
           | ((std::uint32_t) (std::uint8_t) c[2] << 8) | (std::uint32_t) (std::uint8_t) c[3];
}

int shortMessageLength (int status)
{
    if (status < 0xc0 || (status >= 0xe0 && status < 0xf0))
        return 3;
    if (status < 0xe0)
        return 2;
    constexpr int special[16] = { 0, 2, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    return special[status & 0x0f];
}

struct TempoChange
{
    std::int64_t tick;
    double secondsPerQuarter;
};

struct TrackScan
{
    std::int64_t lastTick = -1; // of the last event; -1 without events
    bool tooManyTempos = false;
    bool cutMeta = false;
};

/** One track chunk of size bytes, read as the framework reads it (running status, its
    handling of short and cut-off messages): the note-ons counted, the take's text looked
    for, the tempo changes kept. */
TrackScan scanTrack (ByteSource& src, std::int64_t size, TakeFileSummary& summary, std::vector<TempoChange>& tempos)
{
    // The chunk's bytes are all taken, whatever the events in it.
    struct SkipRest
    {
        ByteSource& src;
        std::int64_t end;
        ~SkipRest() { src.take (nullptr, end - src.bytesTaken()); }
    };
    TrackScan scan; // refused: a meta event cut short, as readTakeFile refuses it
    const auto end = src.bytesTaken() + size;
    const SkipRest skipRest { src, end };
    auto left = [&] { return end - src.bytesTaken(); };
    std::int64_t tick = 0;
    int lastStatus = 0;
    std::vector<std::uint8_t> meta;
    constexpr std::int64_t maxTextBytes = 1 << 20; // a take's text is a few hundred bytes

    while (left() > 0)
    {
        // Delta time: at most four bytes, within the chunk.
        std::uint32_t delta = 0;
        bool ended = false;
        const auto limit = std::min<std::int64_t> (left(), 4);
        for (std::int64_t i = 0; i < limit; ++i)
        {
            const int b = src.next();
            if (b < 0)
                return scan;
            delta = (delta << 7) + (std::uint32_t) (b & 0x7f);
            if ((b & 0x80) == 0)
            {
                ended = true;
                break;
            }
        }
        if (! ended)
            break;
        tick += delta;
        if (left() <= 0)
            break;

        int status = src.next();
        if (status < 0)
            break;
        std::int64_t sz = left(); // bytes after the status byte
        int first = -1;           // a data byte already taken (running status)
        if (status < 0x80)
        {
            if (lastStatus == 0)
                break;
            first = status;
            status = lastStatus;
            ++sz;
        }

        if (status == 0xf0)
        {
            // Up to and with 0xf7, or up to a status byte after the length bytes.
            bool lengthRead = false;
            while (left() > 0)
            {
                const int b = src.next();
                if (b >= 0x80)
                {
                    if (b == 0xf7)
                        break;
                    if (lengthRead)
                    {
                        // The framework ends the message before this byte, and reads it
                        // as the next delta time.
                        src.pushBack (b);
                        break;
                    }
                }
                else
                {
                    lengthRead = true;
                }
            }
        }
        else if (status == 0xff)
        {
            if (sz <= 0)
            {
                scan.cutMeta = true;
                return scan;
            }
            const int type = src.next();
            std::uint32_t length = 0;
            bool lengthOk = false;
            const auto maxLengthBytes = std::min<std::int64_t> (std::max<std::int64_t> (sz - 1, 0), 4);
            for (std::int64_t i = 0; i < maxLengthBytes; ++i)
            {
                const int b = src.next();
                length = (length << 7) + (std::uint32_t) (b & 0x7f);
                if ((b & 0x80) == 0)
                {
                    lengthOk = true;
                    break;
                }
            }
            const auto dataBytes = std::min<std::int64_t> ((std::int64_t) length, left());
            if (! lengthOk || dataBytes < (std::int64_t) length || (type == 0x51 && length < 3))
            {
                scan.cutMeta = true;
                return scan;
            }
            if (type == 0x01 && ! summary.isTake && dataBytes <= maxTextBytes)
            {
                meta.resize ((size_t) dataBytes);
                src.take (meta.data(), dataBytes);
                summary.isTake = summary.info.fromText (TakeInfo::textFromBytes (meta.data(), (int) dataBytes));
            }
            else if (type == 0x51)
            {
                std::uint8_t d[3] {};
                const auto got = src.take (d, std::min<std::int64_t> (dataBytes, 3));
                src.take (nullptr, dataBytes - got);
                if ((int) tempos.size() >= maxSummaryTempoChanges)
                {
                    scan.tooManyTempos = true;
                    return scan;
                }
                tempos.push_back ({ tick, (double) (((unsigned) d[0] << 16) | ((unsigned) d[1] << 8) | d[2]) / 1.0e6 });
            }
            else
            {
                src.take (nullptr, dataBytes);
            }
        }
        else
        {
            const int length = shortMessageLength (status);
            const auto dataBytes = std::min<std::int64_t> (length, sz + 1) - 1; // after the status
            int velocity = 0;
            for (std::int64_t i = 0; i < dataBytes; ++i)
            {
                const int b = (i == 0 && first >= 0) ? first : src.next();
                if (i == 1)
                    velocity = b;
            }
            if ((status & 0xf0) == 0x90 && velocity > 0)
                ++summary.hits;
            if ((status & 0xf0) != 0xf0)
                lastStatus = status;
        }
        scan.lastTick = tick;
        ++summary.events;
    }
    return scan;
}
} // namespace

std::optional<TakeFileSummary> summariseTakeFile (juce::InputStream& in)
{
    const auto total = in.getTotalLength() - in.getPosition();
    if (total < 14)
        return std::nullopt;
    auto src = std::make_unique<ByteSource> (in);

    // The header, as the framework finds it (also inside a RIFF file).
    std::uint32_t word = 0;
    if (! src->read32 (word))
        return std::nullopt;
    if (word != fourCC ("MThd"))
    {
        bool found = false;
        if (word == fourCC ("RIFF"))
            for (int i = 0; i < 8 && ! found; ++i)
            {
                if (! src->read32 (word))
                    return std::nullopt;
                found = word == fourCC ("MThd");
            }
        if (! found)
            return std::nullopt;
    }
    std::uint32_t headerBytes = 0;
    std::uint16_t fileType = 0, tracks = 0, division = 0;
    if (! src->read32 (headerBytes) || (std::int64_t) headerBytes > total - src->bytesTaken())
        return std::nullopt;
    if (! src->read16 (fileType) || fileType > 2 || ! src->read16 (tracks) || (fileType == 0 && tracks != 1)
        || ! src->read16 (division))
        return std::nullopt;
    const auto timeFormat = (short) division;

    TakeFileSummary summary;
    std::vector<TempoChange> tempos;
    std::int64_t lastTick = -1;
    for (int t = 0; t < (int) (short) tracks; ++t)
    {
        std::uint32_t type = 0, size = 0;
        if (! src->read32 (type) || ! src->read32 (size))
            return std::nullopt;
        if ((std::int64_t) size > total - src->bytesTaken())
            return std::nullopt;
        if (type == fourCC ("MTrk"))
        {
            const auto scan = scanTrack (*src, (std::int64_t) size, summary, tempos);
            if (scan.tooManyTempos || scan.cutMeta)
                return std::nullopt;
            lastTick = std::max (lastTick, scan.lastTick);
        }
        else
        {
            src->take (nullptr, size);
        }
    }
    if (src->bytesTaken() != total || src->next() >= 0)
        return std::nullopt; // bytes after the last track: the framework refuses the file

    // Seconds at the last event, as the framework converts ticks.
    double lastSeconds = 0.0;
    if (lastTick >= 0)
    {
        const auto tick = (double) lastTick;
        if (timeFormat < 0)
        {
            lastSeconds = tick / (-(timeFormat >> 8) * (timeFormat & 0xff));
        }
        else if (timeFormat == 0)
        {
            lastSeconds = tick;
        }
        else
        {
            std::stable_sort (tempos.begin(), tempos.end(),
                              [] (const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
            const double tickLength = 1.0 / (timeFormat & 0x7fff);
            double secondsPerTick = 0.5 * tickLength, at = 0.0, seconds = 0.0;
            for (const auto& c : tempos)
            {
                if ((double) c.tick >= tick)
                    break;
                seconds += ((double) c.tick - at) * secondsPerTick;
                at = (double) c.tick;
                secondsPerTick = tickLength * c.secondsPerQuarter;
            }
            lastSeconds = seconds + (tick - at) * secondsPerTick;
        }
        // readTakeFile refuses times no take has; times only grow, so the last one tells.
        constexpr double longestSeconds = 1.0e9;
        if (! std::isfinite (lastSeconds) || lastSeconds > longestSeconds)
            return std::nullopt;
    }

    summary.lengthSeconds = std::max (0.0, std::max (0.0, lastSeconds) - summary.info.fileStart);
    return summary;
}
