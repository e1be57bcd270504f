/*
 * Turns a DrumGizmo kit, with one recording per microphone, into a stereo kit folder. Reading
 * fills a Kit and gathers complaints in its problems instead of stopping, then the instruments are
 * mapped onto slots and each sample's microphones are mixed by a table of gains and pans. The mix
 * is written to a scratch folder first; an import moves it into place, a re-mix swaps it with the
 * existing folder. The table is saved with the kit along with the path of the source kit file,
 * which is how a re-mix finds the recordings again. Cancelling is checked between samples, and the
 * scratch folder is then deleted.
 */
#include "kits/DrumGizmoImport.h"

#include "engine/SongFormats.h"

#include "core/PieceModel.h"
#include "core/SettingsFile.h"
#include "engine/SampleBank.h"
#include "kits/KitLoader.h"
#include "kits/KitManifest.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <set>

namespace drumgizmo
{
namespace
{
juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}

// Returns null on failure, with one line added to problems that says which of the three checks
// failed.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::StringArray& problems)
{
    if (! file.existsAsFile())
    {
        problems.add ("No se encuentra " + quoted (file.getFileName()));
        return nullptr;
    }
    // Checked before the text is loaded, so an oversized file is not read into memory.
    if (file.getSize() > maxXmlBytes)
    {
        problems.add ("Archivo demasiado grande: " + quoted (file.getFileName()));
        return nullptr;
    }
    auto xml = settings::parseXmlText (settings::loadText (file));
    if (xml == nullptr)
        problems.add (juce::String::fromUTF8 ("XML no válido: ") + quoted (file.getFileName()));
    return xml;
}

/** A path the kit names, relative to a folder inside the kit, when it is safe to read. */
juce::File insideKit (const Kit& kit, const juce::File& base, const juce::String& path, juce::StringArray& problems)
{
    // Instrument files name their recordings from their own folder, "../" included: the
    // path from the kit's folder is worked out by name, and must not climb out of it.
    auto combined = (base == kit.folder ? juce::String() : base.getRelativePathFrom (kit.folder) + "/")
                    + path.replaceCharacter ('\\', '/');
    // From the folder Snare, "../samples/a.wav" becomes "Snare/../samples/a.wav" and is kept as
    // "samples/a.wav". "../../a.wav" takes Snare away and then has nothing left to remove, so it
    // climbs out.
    juce::StringArray parts, kept;
    parts.addTokens (combined, "/", {});
    bool climbsOut = combined.startsWithChar ('/');
    for (auto& part : parts)
    {
        if (part == "." || part.isEmpty())
            continue;
        if (part == "..")
        {
            // Once set this stays set: a path that leaves the kit's folder and comes back in by
            // name is refused as well.
            climbsOut = climbsOut || kept.isEmpty();
            if (! kept.isEmpty())
                kept.remove (kept.size() - 1);
            continue;
        }
        kept.add (part);
    }
    // The reason reported for a path that climbs out, as resolveInsideKit is not called for those.
    juce::String reason = "fuera de la carpeta del kit";
    const auto file = climbsOut ? juce::File() : kitimport::resolveInsideKit (kit.folder, kept.joinIntoString ("/"), reason);
    if (file == juce::File())
        problems.add ("Ruta rechazada: " + quoted (path) + " (" + reason + ")");
    return file;
}

// Adds the file's samples to the instrument. If the file can't be parsed or has no samples
// element, the instrument simply keeps none. channelMap takes the instrument's own channel names
// to the kit's.
void readInstrumentFile (Kit& kit, Instrument& instrument, const juce::File& file,
                         const std::map<juce::String, juce::String>& channelMap)
{
    const auto xml = parseFile (file, kit.problems);
    if (xml == nullptr)
        return;
    const auto* samples = xml->getChildByName ("samples");
    if (samples == nullptr)
        return;
    for (auto* s : samples->getChildWithTagNameIterator ("sample"))
    {
        if ((int) instrument.samples.size() >= maxSamplesPerInstrument)
        {
            kit.problems.add ("Demasiados samples en " + quoted (instrument.name));
            break;
        }
        Sample sample;
        sample.name = s->getStringAttribute ("name");
        const auto power = s->getDoubleAttribute ("power", 0.0);
        // A missing, negative, infinite or NaN power becomes 0, and the test at the end of the
        // loop drops such a sample. The cap keeps the later sums on powers within range.
        sample.power = std::isfinite (power) && power > 0.0 ? (float) std::min (power, 1.0e6) : 0.0f;
        for (auto* a : s->getChildWithTagNameIterator ("audiofile"))
        {
            if ((int) sample.audioFiles.size() >= maxChannels)
                break;
            AudioFile af;
            // Version 2.0 names the instrument's channel, which its channel map takes to the kit's.
            const auto own = a->getStringAttribute ("channel", a->getStringAttribute ("instrument_channel"));
            // A name with no entry in the map stands as it is, which covers files that name the
            // kit's channel directly.
            const auto mapped = channelMap.find (own);
            af.channel = mapped != channelMap.end() ? mapped->second : own;
            // Counted from 1 in the XML, and 1 when not given; writeMixedKit() takes 1 off to
            // index the buffer.
            af.fileChannel = juce::jlimit (1, maxChannels, a->getIntAttribute ("filechannel", 1));
            // Relative to the instrument file's folder, not the kit's. A refused path leaves a
            // line in problems and costs the sample this one microphone only.
            af.file = insideKit (kit, file.getParentDirectory(), a->getStringAttribute ("file"), kit.problems);
            if (af.file != juce::File())
                sample.audioFiles.push_back (af);
        }
        // A sample needs a positive power to be placed in a layer, and at least one accepted path
        // to be mixed from.
        if (sample.power > 0.0f && ! sample.audioFiles.empty())
            instrument.samples.push_back (std::move (sample));
    }
}

// Lets names be compared whatever their punctuation and case: "OH-L" and "oh l" both become "ohl".
juce::String lowerAlnum (const juce::String& s)
{
    juce::String out;
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isLetterOrDigit (*p))
            out << juce::String::charToString (juce::CharacterFunctions::toLowerCase (*p));
    return out;
}
} // namespace

// Looks at the root element only and reports nothing, so it can be tried on any XML file.
// remixKit() also uses it to see that the source is still there.
bool isDrumGizmoKitFile (const juce::File& xml)
{
    if (! xml.existsAsFile() || xml.getSize() > maxXmlBytes)
        return false;
    const auto root = settings::parseXmlText (settings::loadText (xml));
    return root != nullptr && root->hasTagName ("drumkit");
}

// Returns a Kit even on failure: the caller learns what went wrong from problems and may find
// instruments empty.
Kit readKit (const juce::File& drumkitXml)
{
    Kit kit;
    kit.file = drumkitXml;
    kit.folder = drumkitXml.getParentDirectory();
    // The folder's name stands in until the XML gives a name that is not empty.
    kit.name = kit.folder.getFileName();
    const auto xml = parseFile (drumkitXml, kit.problems);
    if (xml == nullptr)
        return kit;
    if (! xml->hasTagName ("drumkit"))
    {
        kit.problems.add ("No es un kit de DrumGizmo (falta <drumkit>)");
        return kit;
    }
    if (const auto name = xml->getStringAttribute ("name"); name.isNotEmpty())
        kit.name = name;

    // Channels without a name, repeated ones and those past maxChannels are left out without a
    // message.
    if (const auto* channels = xml->getChildByName ("channels"))
        for (auto* c : channels->getChildWithTagNameIterator ("channel"))
            if (kit.channels.size() < maxChannels && c->getStringAttribute ("name").isNotEmpty())
                kit.channels.addIfNotAlreadyThere (c->getStringAttribute ("name"));

    if (const auto* instruments = xml->getChildByName ("instruments"))
        for (auto* i : instruments->getChildWithTagNameIterator ("instrument"))
        {
            if ((int) kit.instruments.size() >= maxInstruments)
            {
                kit.problems.add ("Demasiados instrumentos; se leen los primeros " + juce::String (maxInstruments));
                break;
            }
            Instrument instrument;
            instrument.name = i->getStringAttribute ("name");
            instrument.group = i->getStringAttribute ("group");
            std::map<juce::String, juce::String> channelMap;
            // If the same inner name is mapped twice, the later entry wins.
            for (auto* m : i->getChildWithTagNameIterator ("channelmap"))
                channelMap[m->getStringAttribute ("in")] = m->getStringAttribute ("out");
            if (const auto* chokes = i->getChildByName ("chokes"))
                for (auto* c : chokes->getChildWithTagNameIterator ("choke"))
                {
                    // In milliseconds. A missing, negative or non-finite time gives 0, and
                    // anything above 2000 is cut to 2000.
                    const auto ms = c->getDoubleAttribute ("choketime", 0.0);
                    instrument.chokes.push_back ({ c->getStringAttribute ("instrument"),
                                                   std::isfinite (ms) && ms > 0.0 ? (float) std::min (ms, 2000.0) : 0.0f });
                }
            const auto file = insideKit (kit, kit.folder, i->getStringAttribute ("file"), kit.problems);
            if (file != juce::File())
                readInstrumentFile (kit, instrument, file, channelMap);
            // Added even when its file was refused or unreadable. Such an instrument has no
            // samples, and writeMixedKit() passes over it.
            kit.instruments.push_back (std::move (instrument));
        }

    // The MIDI map: the first note of each instrument.
    juce::StringArray mapProblems;
    // The map is optional, so a missing file is no problem to report. The first entry with a note
    // wins, because only instruments whose note is still negative are filled in. A note of 200 is
    // cut to 127, and an entry without one gives -1, which leaves the instrument open to a later
    // entry.
    if (const auto midimap = kit.folder.getChildFile ("midimap.xml"); midimap.existsAsFile())
        if (const auto map = parseFile (midimap, mapProblems))
            for (auto* m : map->getChildWithTagNameIterator ("map"))
                for (auto& instrument : kit.instruments)
                    if (instrument.note < 0 && instrument.name == m->getStringAttribute ("instr"))
                        instrument.note = juce::jlimit (-1, 127, m->getIntAttribute ("note", -1));
    kit.problems.addArray (mapProblems);
    if (kit.instruments.empty())
        kit.problems.add ("El kit no tiene instrumentos");
    return kit;
}

// An id outside the table gives the centre, so the result can be used without checking the id
// first.
float pieceTablePan (int pieceId) noexcept
{
    // crash1, crash2, hihat, ride, tom1, tom2, snare, tom3, kick, pedal.
    constexpr float pans[piece::count] = { -0.5f, 0.45f, -0.45f, 0.55f, -0.15f, 0.15f, -0.2f, 0.4f, 0.0f, -0.45f };
    return pieceId >= 0 && pieceId < piece::count ? pans[pieceId] : 0.0f;
}

// Proposes one microphone per channel, in the channels' order, judged by the name alone. "OH L"
// becomes "ohl" and gets pan -0.8 at full gain; "Amb R" becomes "ambr" and gets pan 0.8 at gain
// 0.5.
std::vector<Microphone> defaultMicrophones (const juce::StringArray& channels)
{
    std::vector<Microphone> table;
    for (auto& channel : channels)
    {
        Microphone mic;
        mic.channel = channel;
        const auto name = lowerAlnum (channel);
        const bool room = name.contains ("amb") || name.contains ("room");
        const bool overhead = name.startsWith ("oh") || name.contains ("overhead");
        if (room || overhead)
        {
            // Left is tested first and wins if both match; a name that matches neither stays in
            // the centre.
            const bool left = name.endsWithChar ('l') || name.contains ("left");
            const bool right = name.endsWithChar ('r') || name.contains ("right");
            mic.pan = left ? -0.8f : (right ? 0.8f : 0.0f);
            mic.gain = room ? 0.5f : 1.0f;
        }
        else
        {
            // Other channels are taken as close microphones and get the pan of the first piece
            // their name suggests. With no suggestion the pan stays at what a new Microphone has.
            const auto candidates = kitimport::candidatesFromName (channel);
            if (! candidates.slots.empty())
                mic.pan = pieceTablePan (slot::pieceOf (candidates.slots.front()));
        }
        table.push_back (mic);
    }
    return table;
}

namespace
{
/** The mapping of the kit's instruments onto our pieces, as for a Hydrogen kit: the name,
    then the MIDI map's note. Its lines go to the report. */
kitimport::KitMapping mapInstruments (const Kit& kit, kitimport::ImportResult& result)
{
    kitimport::SourceKit source;
    source.format = kitimport::SourceKit::Format::hydrogen;
    source.name = kit.name;
    for (auto& i : kit.instruments)
    {
        kitimport::SourceInstrument si;
        si.name = i.name;
        si.note = i.note;
        // Only the number of samples is handed over; the entries stay empty.
        si.samples.resize (i.samples.size());
        // Instruments must go in one for one and in order, because writeMixedKit() uses the
        // indices in the mapping to look into kit.instruments.
        source.instruments.push_back (std::move (si));
    }
    auto mapping = kitimport::mapKit (source);
    for (auto& line : mapping.lines)
        if (! line.contains ("<-")) // the layer counts of those lines mean nothing here
            result.report.add (line);
    return mapping;
}

/** Mixes every mapped instrument's samples to stereo by the table and writes them, the
    manifest and the table into work. False when cancelled. */
bool writeMixedKit (const Kit& kit, const kitimport::KitMapping& mapping, const std::vector<Microphone>& microphones,
                    const juce::File& work, kitimport::ImportResult& result, kitimport::ImportProgress* progress)
{
    // Looks microphones up by channel name; with a repeated channel the last entry counts.
    std::map<juce::String, Microphone> micOf;
    for (auto& m : microphones)
        micOf[m.channel] = m;

    // Counted by slot and not by instrument: one that is mapped to two slots is mixed twice and so
    // counts twice.
    int toMix = 0, mixed = 0;
    for (int s = 0; s < slot::withZones; ++s)
        if (const int index = mapping.instrumentForSlot[(size_t) s]; index >= 0)
            toMix += (int) kit.instruments[(size_t) index].samples.size();

    // The guarded readers: a downloaded kit's WAV files are untrusted like any song's.
    juce::AudioFormatManager formats;
    songs::registerSongFormats (formats);
    kits::KitManifest manifest;
    for (int s = 0; s < slot::withZones; ++s)
    {
        const int index = mapping.instrumentForSlot[(size_t) s];
        if (index < 0)
            continue;
        const auto& instrument = kit.instruments[(size_t) index];
        // Pointers into the kit, which stays const and unmoved for the whole call, so no audio
        // file lists are copied.
        std::vector<const Sample*> byPower;
        for (auto& sample : instrument.samples)
            byPower.push_back (&sample);
        // Stable, so samples of equal power keep the order of the XML and get the same file
        // numbers on each run.
        std::stable_sort (byPower.begin(), byPower.end(), [] (auto* a, auto* b) { return a->power < b->power; });
        if (byPower.empty())
            continue;
        // Must come after the test for an empty list, as front() and back() need an element.
        const float low = byPower.front()->power, span = byPower.back()->power - low;

        kits::ManifestPiece piece;
        piece.slot = s;
        piece.byLevel = true;
        for (size_t k = 0; k < byPower.size(); ++k)
        {
            if (progress != nullptr)
            {
                // Returns with whatever was already written still in work; both callers delete the
                // scratch folder when they get false.
                if (progress->isCancelled())
                    return false;
                // The share before this sample: on the third of eight it is 2 / 8 = 0.25. The
                // callers set 1.0 once the kit is in place.
                progress->setDone ((double) mixed++ / (double) std::max (1, toMix));
            }
            // The microphones of one sample, mixed to stereo; each file is read once (a
            // recording often holds every microphone of the hit in one file).
            std::map<juce::File, juce::AudioBuffer<float>> decoded;
            // Both stay 0 until a file of this sample has been opened.
            double rate = 0.0;
            int frames = 0;
            for (auto& af : byPower[k]->audioFiles)
            {
                if (decoded.count (af.file) > 0)
                    continue;
                // Makes the entry before the file is opened. One that can't be read stays as an
                // empty buffer, so it is not tried again and gives nothing to the mix.
                auto& buffer = decoded[af.file];
                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (af.file));
                // Written as a negated comparison so that a NaN rate is refused too.
                if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels > (unsigned) maxChannels)
                    continue;
                if (rate == 0.0)
                    rate = reader->sampleRate; // the sample's rate is its first file's
                // Two limits, one in frames and one in seconds at the sample's rate; the smaller
                // holds, and a longer recording is cut there.
                const auto limit = juce::jmin (kits::maxSampleFrames, (juce::int64) (kits::maxSampleSeconds * rate));
                const auto n = (int) juce::jmin (reader->lengthInSamples, limit);
                buffer.setSize ((int) reader->numChannels, n);
                // A failed read empties the buffer, so a partly filled one does not reach the mix.
                if (! reader->read (&buffer, 0, n, 0, true, true))
                    buffer.setSize (0, 0);
                // The mix is as long as the longest file; shorter ones end in silence.
                frames = std::max (frames, buffer.getNumSamples());
            }

            juce::AudioBuffer<float> mix (2, frames);
            mix.clear();
            for (auto& af : byPower[k]->audioFiles)
            {
                const auto& buffer = decoded[af.file];
                const int channel = af.fileChannel - 1;
                // The XML may name a channel the file does not have. This also skips the empty
                // buffers of unreadable files.
                if (channel >= buffer.getNumChannels())
                    continue;
                const auto found = micOf.find (af.channel);
                // A channel missing from the table is mixed at gain 0, so it adds length but no
                // sound.
                const auto mic = found != micOf.end() ? found->second : Microphone { af.channel, 0.0f, 0.0f };
                // Equal power: a centred microphone gives -3 dB to each side.
                const float angle = (juce::jlimit (-1.0f, 1.0f, mic.pan) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
                // Cosine for the left and sine for the right keep the sum of their squares at 1.
                // Pan -1 gives angle 0, all left; pan 0.5 gives three eighths of pi, about 0.38
                // left and 0.92 right.
                mix.addFrom (0, 0, buffer, channel, 0, buffer.getNumSamples(), mic.gain * std::cos (angle));
                mix.addFrom (1, 0, buffer, channel, 0, buffer.getNumSamples(), mic.gain * std::sin (angle));
            }
            // Also covers a sample with no readable file. Past this point at least one file was
            // read, so rate is above zero for the writer.
            if (mix.getNumSamples() < 2)
                continue;

            // Places the sample in the instrument's own range of powers and splits that range in
            // thirds. With powers from 10 to 100, a sample of 30 is at 0.22 and soft, 50 is at
            // 0.44 and medium, 80 is at 0.78 and hard. If all powers are equal, each goes to
            // medium.
            const float position = span > 0.0f ? (byPower[k]->power - low) / span : 0.5f;
            const int layerIndex = position < 1.0f / 3.0f ? layer::soft : (position < 2.0f / 3.0f ? layer::medium : layer::hard);
            // The number is the place in the order of power, counted across the layers, so it is
            // unique within the slot. A sample that is skipped leaves a gap. The path is relative
            // to the kit's folder, as the manifest needs it.
            const auto path = kits::soundFolderPath (s) + "/" + kits::layerFolderName (layerIndex) + "/"
                              + juce::String ((int) k + 1).paddedLeft ('0', 3) + ".wav";
            const auto target = work.getChildFile (path);
            target.getParentDirectory().createDirectory();
            auto stream = std::make_unique<juce::FileOutputStream> (target);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                stream->openedOk() ? wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0) : nullptr);
            if (writer == nullptr)
            {
                result.report.add ("No se pudo escribir " + quoted (path));
                continue;
            }
            // The writer owns the stream from here on and will delete it, so the unique_ptr has to
            // let go. When no writer was made, the unique_ptr still owns the stream and closes it.
            stream.release();
            if (! writer->writeFromAudioSampleBuffer (mix, 0, mix.getNumSamples()))
                continue;
            // Destroying the writer finishes the WAV header and closes the file, so this comes
            // before the sample is counted and listed.
            writer.reset();
            ++result.samplesWritten;
            kits::ManifestLayer layer;
            // The power as the kit gives it, not the 0 to 1 position used to choose the folder.
            layer.level = byPower[k]->power;
            layer.files.add (path);
            piece.layers.push_back (std::move (layer));
        }
        // Its choke group: the pieces of the instruments a hit of this one chokes, faded in
        // the kit's time (one per piece: the longest it gives).
        for (auto& choke : instrument.chokes)
            for (int other = 0; other < slot::count; ++other)
            {
                const int o = mapping.instrumentForSlot[(size_t) other];
                // Chokes name instruments while the manifest wants slots, so each slot is checked
                // for the instrument mapped to it. A piece does not choke itself; a name that is
                // mapped nowhere adds nothing.
                if (o >= 0 && other != s && kit.instruments[(size_t) o].name == choke.instrument)
                {
                    piece.chokes.push_back (other);
                    piece.chokeMilliseconds = std::max (piece.chokeMilliseconds, choke.milliseconds);
                }
            }
        // A slot whose samples all failed is left out of the manifest and the report.
        if (! piece.layers.empty())
        {
            result.report.add (kits::soundFolderPath (s) + " <- " + quoted (instrument.name) + ": "
                               + juce::String ((int) piece.layers.size()) + " samples por nivel"
                               + (instrument.group.isNotEmpty() ? " (grupo " + instrument.group + ")" : juce::String()));
            manifest.pieces.push_back (std::move (piece));
        }
    }
    // With no samples there is no kit to describe, and both callers discard the folder.
    if (result.samplesWritten > 0)
    {
        work.getChildFile (kits::manifestFileName).replaceWithText (kits::manifestText (manifest));
        // The table the mix was made with, to be seen and changed, and what it was made from.
        MicrophoneTable table { kit.file, microphones };
        work.getChildFile (microphoneFileName).replaceWithText (microphoneTableText (table));
    }
    return true;
}
} // namespace

// Reports through the result in each case: a failure leaves samplesWritten at 0 and a line in the
// report, and a cancelled run also sets cancelled. The kit's reading problems are put in the
// report first, so they show even if nothing is written.
kitimport::ImportResult importKit (const Kit& kit, const std::vector<Microphone>& microphones,
                                   const juce::File& destinationRoot, kitimport::ImportProgress* progress)
{
    kitimport::ImportResult result;
    result.report.add ("Kit " + quoted (kit.name) + " (DrumGizmo): " + juce::String ((int) kit.instruments.size())
                       + " instrumentos, " + juce::String (kit.channels.size()) + " micros");
    result.report.addArray (kit.problems);
    const auto mapping = mapInstruments (kit, result);

    if (! destinationRoot.createDirectory())
    {
        result.report.add ("No se pudo crear " + quoted (destinationRoot.getFullPathName()));
        return result;
    }
    const kitimport::ScratchFolder inUse (destinationRoot);
    const auto& scratch = inUse.get();
    const auto work = scratch.getChildFile ("kit");
    // An empty File from the scratch folder is taken to mean it could not be made. The test comes
    // first, so createDirectory() is not tried on a path built from nothing.
    if (scratch == juce::File() || ! work.createDirectory())
    {
        result.report.add ("No se pudo escribir en " + destinationRoot.getFullPathName());
        return result;
    }
    if (! writeMixedKit (kit, mapping, microphones, work, result, progress))
    {
        scratch.deleteRecursively();
        // Files were counted as they were written, but they have just been deleted.
        result.samplesWritten = 0;
        result.cancelled = true;
        result.report.add (kitimport::cancelledText());
        return result;
    }
    if (result.samplesWritten == 0)
    {
        scratch.deleteRecursively();
        result.report.add (juce::String::fromUTF8 ("Ningún sample escrito; no se crea el kit"));
        return result;
    }
    kitimport::moveKitIntoPlace (scratch, work, destinationRoot, kit.name, result);
    if (progress != nullptr)
        progress->setDone (1.0);
    return result;
}

// Returns nothing only if the text is not XML or has another root element. Single bad entries are
// dropped or brought into range, so the rest of a table edited by hand still counts.
std::optional<MicrophoneTable> parseMicrophoneTable (const juce::String& text)
{
    const auto xml = settings::parseXmlText (text);
    if (xml == nullptr || ! xml->hasTagName ("Microphones"))
        return std::nullopt;
    MicrophoneTable table;
    // JUCE counts a path beginning with ~ as absolute on POSIX systems and expands it, so that is
    // excluded separately. A refused source stays empty and the microphones are still read;
    // remixKit() then stops for lack of a source.
    if (const auto source = xml->getStringAttribute ("source");
        source.length() <= kits::maxManifestPathLength && juce::File::isAbsolutePath (source) && ! source.startsWithChar ('~'))
        table.source = juce::File (source);
    std::set<juce::String> seen;
    for (auto* m : xml->getChildWithTagNameIterator ("Microphone"))
    {
        if ((int) table.microphones.size() >= maxChannels)
            break;
        Microphone mic;
        mic.channel = m->getStringAttribute ("channel");
        // insert() says false for a channel already seen, so the first entry of a repeated channel
        // is the one kept.
        if (mic.channel.isEmpty() || mic.channel.length() > maxChannelNameLength || ! seen.insert (mic.channel).second)
            continue;
        const auto gain = m->getDoubleAttribute ("gain", 1.0), pan = m->getDoubleAttribute ("pan", 0.0);
        // Finiteness is tested first because clamping does not bring a NaN into range. A missing
        // or non-finite gain becomes 1 and such a pan 0; a pan of 3 is cut to 1.
        mic.gain = std::isfinite (gain) ? juce::jlimit (0.0f, maxMicrophoneGain, (float) gain) : 1.0f;
        mic.pan = std::isfinite (pan) ? juce::jlimit (-1.0f, 1.0f, (float) pan) : 0.0f;
        table.microphones.push_back (mic);
    }
    return table;
}

// A missing file, one that is too large and one that can't be parsed all give the same empty
// result.
std::optional<MicrophoneTable> readMicrophoneTable (const juce::File& kitFolder)
{
    const auto file = kitFolder.getChildFile (microphoneFileName);
    if (! file.existsAsFile() || file.getSize() > maxMicrophoneFileBytes)
        return std::nullopt;
    return parseMicrophoneTable (settings::loadText (file));
}

// Writes the form parseMicrophoneTable() reads. Without a source the attribute is left out instead
// of being written empty.
juce::String microphoneTableText (const MicrophoneTable& table)
{
    juce::XmlElement root ("Microphones");
    if (table.source != juce::File())
        root.setAttribute ("source", table.source.getFullPathName());
    for (auto& m : table.microphones)
    {
        // The root owns the element, so it must not be deleted here.
        auto* e = root.createNewChildElement ("Microphone");
        e->setAttribute ("channel", m.channel);
        e->setAttribute ("gain", m.gain);
        e->setAttribute ("pan", m.pan);
    }
    return root.toString();
}

// Mixes an imported kit again from its original recordings. Only the source path is taken from the
// table stored in the folder; gains and pans come from the microphones passed in, and
// writeMixedKit() stores those as the new table.
kitimport::ImportResult remixKit (const juce::File& kitFolder, const std::vector<Microphone>& microphones,
                                  kitimport::ImportProgress* progress)
{
    kitimport::ImportResult result;
    const auto table = readMicrophoneTable (kitFolder);
    // The order matters: table is only dereferenced once it is known to exist, and the source is
    // only opened once it is known to be set.
    if (! table || table->source == juce::File() || ! isDrumGizmoKitFile (table->source))
    {
        result.report.add (juce::String::fromUTF8 ("No se encuentra el kit de DrumGizmo de origen")
                           + (table && table->source != juce::File() ? ": " + quoted (table->source.getFullPathName())
                                                                      : juce::String()));
        return result;
    }
    const auto kit = readKit (table->source);
    result.report.add ("Kit " + quoted (kit.name) + " (DrumGizmo) mezclado de nuevo: " + juce::String (microphones.size())
                       + " micros");
    result.report.addArray (kit.problems);
    const auto mapping = mapInstruments (kit, result);

    // Written beside the kit and swapped in at the end: until then the folder stays whole.
    const kitimport::ScratchFolder inUse (kitFolder.getParentDirectory());
    const auto& scratch = inUse.get();
    const auto work = scratch.getChildFile ("kit");
    if (scratch == juce::File() || ! work.createDirectory())
    {
        result.report.add ("No se pudo escribir en " + quoted (kitFolder.getParentDirectory().getFullPathName()));
        return result;
    }
    const bool finished = writeMixedKit (kit, mapping, microphones, work, result, progress);
    // Cancelled and nothing written end alike, with the kit's folder untouched so far; only the
    // flag and the report line differ.
    if (! finished || result.samplesWritten == 0)
    {
        scratch.deleteRecursively();
        result.cancelled = ! finished;
        result.report.add (finished ? juce::String::fromUTF8 ("Ningún sample escrito; el kit queda como estaba")
                                    : kitimport::cancelledText());
        result.samplesWritten = 0;
        return result;
    }
    // The old kit is moved aside and not deleted, so it can be put back if the new one can't take
    // its place.
    const auto old = scratch.getChildFile ("anterior");
    if (! kitFolder.moveFileTo (old))
    {
        scratch.deleteRecursively();
        result.samplesWritten = 0;
        result.report.add ("No se pudo reemplazar " + quoted (kitFolder.getFullPathName()));
        return result;
    }
    if (! work.moveFileTo (kitFolder))
    {
        old.moveFileTo (kitFolder); // put back as it was
        scratch.deleteRecursively();
        result.samplesWritten = 0;
        result.report.add ("No se pudo reemplazar " + quoted (kitFolder.getFullPathName()));
        return result;
    }
    // What the folder held beside the kit's own files goes along to the new one.
    for (const auto& entry : old.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                 juce::File::FollowSymlinks::no))
        if (! kitFolder.getChildFile (entry.getFileName()).exists())
            entry.moveFileTo (kitFolder.getChildFile (entry.getFileName()));
    // Has to come after the loop: the old folder now lies inside scratch, and deleting it sooner
    // would take those extra files with it.
    scratch.deleteRecursively();
    result.kitFolder = kitFolder;
    result.report.add ("Kit mezclado de nuevo: " + quoted (kitFolder.getFullPathName()) + " ("
                       + juce::String (result.samplesWritten) + " samples)");
    if (progress != nullptr)
        progress->setDone (1.0);
    return result;
}
} // namespace drumgizmo
