#include "kits/KitImport.h"

#include "core/RegularFileRead.h"
#include "core/SettingsFile.h"
#include "engine/SongFormats.h"
#include "kits/DrumGizmoImport.h"
#include "kits/KitArchive.h"
#include "kits/KitLoader.h"
#include "kits/KitManifest.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

namespace kitimport
{
namespace
{
juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}

constexpr const char* scratchPrefix = ".importando-";
constexpr const char* scratchLockName = ".en-uso";

} // namespace

ScratchFolder::ScratchFolder (const juce::File& destinationRoot)
{
    const auto scratch = destinationRoot.getChildFile (scratchPrefix + juce::Uuid().toString());
    if (! scratch.createDirectory())
        return;
    folder = scratch;
   #if ! JUCE_WINDOWS
    fd = ::open (scratch.getChildFile (scratchLockName).getFullPathName().toRawUTF8(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        fd = -1;
    }
   #endif
}

ScratchFolder::~ScratchFolder()
{
   #if ! JUCE_WINDOWS
    if (fd >= 0)
        ::close (fd);
   #endif
}

namespace
{
bool isLeftBehind (const juce::File& scratch)
{
    const auto now = juce::Time::getCurrentTime();
   #if ! JUCE_WINDOWS
    const auto lockFile = scratch.getChildFile (scratchLockName);
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        // No lock yet: an import that has only just made the folder, or one killed before
        // it took the lock.
        return now - scratch.getLastModificationTime() > juce::RelativeTime::minutes (1);
    const bool free = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    ::close (fd);
    return free;
   #else
    auto newest = scratch.getLastModificationTime();
    int seen = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (scratch, true, "*", juce::File::findFilesAndDirectories))
    {
        newest = std::max (newest, entry.getModificationTime());
        if (++seen > 100000)
            break;
    }
    return now - newest > juce::RelativeTime::hours (1);
   #endif
}

/** Decodes one sample, applies its gain and writes it as a WAV of the same rate and
    channels. Returns an empty text on success, else the report line. */
juce::String convertSample (juce::AudioFormatManager& formats, const SourceSample& sample, const juce::File& target,
                            juce::StringArray& notes)
{
    if (! settings::isRegularFile (sample.file))
        return "No es un fichero normal: " + quoted (sample.path);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (sample.file));
    if (reader == nullptr)
        return "No se pudo decodificar " + quoted (sample.path);
    const double rate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    if (! std::isfinite (rate) || rate <= 0.0 || channels < 1 || channels > 64 || reader->lengthInSamples < 2)
        return juce::String::fromUTF8 ("Formato no admitido o vacío: ") + quoted (sample.path);

    // Longer samples would be refused by the kit loader: keep what it accepts.
    const auto limit = juce::jmin (kits::maxSampleFrames, (juce::int64) std::floor (kits::maxSampleSeconds * rate));
    const auto frames = (int) juce::jmin (reader->lengthInSamples, limit);
    juce::AudioBuffer<float> buffer (channels, frames);
    if (! reader->read (&buffer, 0, frames, 0, true, true))
        return "Error al leer " + quoted (sample.path);
    if (frames < reader->lengthInSamples)
    {
        const int fade = juce::jmin (frames, (int) (0.05 * rate));
        buffer.applyGainRamp (frames - fade, fade, 1.0f, 0.0f);
        notes.add ("Recortado a " + juce::String (frames / rate, 1) + " s: " + quoted (sample.path));
    }
    buffer.applyGain (sample.gain);

    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, 0, frames));
    if (! std::isfinite (peak))
        return juce::String::fromUTF8 ("Datos no válidos en ") + quoted (sample.path);

    // The source's depth where it is whole numbers and the gain keeps it in range;
    // float data otherwise, so that a gain above 1 does not clip.
    int bits = reader->usesFloatingPointData ? 32 : (reader->bitsPerSample > 16 ? 24 : 16);
    if (peak > 1.0f)
        bits = 32;

    target.getParentDirectory().createDirectory();
    auto stream = std::make_unique<juce::FileOutputStream> (target);
    if (! stream->openedOk())
        return "No se pudo escribir " + quoted (target.getFullPathName());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return "No se pudo escribir " + quoted (target.getFullPathName());
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (buffer, 0, frames))
        return "No se pudo escribir " + quoted (target.getFullPathName());
    writer.reset(); // flushes and closes the file
    return {};
}

juce::File findSourceFile (const juce::File& source, juce::StringArray& report)
{
    if (source.existsAsFile())
        return source;
    if (! source.isDirectory())
    {
        report.add ("No existe " + quoted (source.getFullPathName()));
        return {};
    }
    if (auto xml = source.getChildFile ("drumkit.xml"); xml.existsAsFile())
        return xml;
    auto sfz = source.findChildFiles (juce::File::findFiles, false, "*.sfz");
    std::sort (sfz.begin(), sfz.end(), [] (auto& a, auto& b) { return a.getFileName() < b.getFileName(); });
    if (sfz.isEmpty())
    {
        report.add ("No hay drumkit.xml ni .sfz en " + quoted (source.getFullPathName()));
        return {};
    }
    if (sfz.size() > 1)
    {
        // The kit is the file no other one includes.
        juce::Array<juce::File> roots;
        for (auto& candidate : sfz)
        {
            bool included = false;
            for (auto& other : sfz)
            {
                if (other == candidate || other.getSize() > 8 * 1024 * 1024)
                    continue;
                juce::StringArray lines;
                lines.addLines (settings::loadText (other));
                for (auto& line : lines)
                    included = included || (line.trimStart().startsWith ("#include") &&
                                            line.contains ("\"" + candidate.getFileName() + "\""));
            }
            if (! included)
                roots.add (candidate);
        }
        if (roots.isEmpty())
            roots = sfz;
        if (roots.size() > 1)
            report.add ("Varios .sfz en la carpeta; se importa " + quoted (roots[0].getFileName()));
        return roots[0];
    }
    return sfz[0];
}
} // namespace

juce::String kitFolderName (const juce::String& kitName)
{
    auto name = juce::File::createLegalFileName (kitName.removeCharacters ("\\/").trim());
    juce::String clean;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            clean << juce::String::charToString (*p);
    clean = clean.trim();
    while (clean.startsWithChar ('.'))
        clean = clean.substring (1);
    clean = clean.trim();
    return clean.isEmpty() ? juce::String ("Kit importado") : clean;
}

juce::File freshKitFolder (const juce::File& destinationRoot, const juce::String& kitName)
{
    const auto base = kitFolderName (kitName);
    auto folder = destinationRoot.getChildFile (base);
    for (int n = 2; folder.exists() && n < 10000; ++n)
        folder = destinationRoot.getChildFile (base + " (" + juce::String (n) + ")");
    return folder;
}

juce::String cancelledText()
{
    return juce::String::fromUTF8 ("Importación cancelada");
}

ImportResult writeKit (const SourceKit& kit, const KitMapping& mapping, const juce::File& destinationRoot,
                       ImportProgress* progress)
{
    ImportResult result;
    result.report.add ("Kit " + quoted (kit.name) +
                       (kit.format == SourceKit::Format::hydrogen ? " (Hydrogen): " : " (SFZ): ") +
                       juce::String ((int) kit.instruments.size()) + " instrumentos");
    result.report.addArray (kit.problems);
    result.report.addArray (mapping.lines);

    if (! destinationRoot.createDirectory())
    {
        result.report.add ("No se pudo crear " + quoted (destinationRoot.getFullPathName()));
        return result;
    }

    juce::AudioFormatManager formats;
    songs::registerSongFormats (formats);

    // Written aside and renamed at the end, so that the kit list never shows half a kit;
    // one level down, so that what a crash leaves behind is never taken for a kit either.
    const ScratchFolder inUse (destinationRoot);
    const auto& scratch = inUse.get();
    const auto work = scratch.getChildFile ("kit");
    if (scratch == juce::File() || ! work.createDirectory())
    {
        result.report.add ("No se pudo escribir en " + quoted (destinationRoot.getFullPathName()));
        return result;
    }

    juce::StringArray notes;
    // Each source sample is written once; the manifest names it where it was written.
    std::map<juce::String, juce::String> written; // source file and gain -> path in the kit
    const auto keyOf = [] (const SourceSample& sample)
    { return sample.file.getFullPathName() + "|" + juce::String (sample.gain, 6); };
    int toWrite = 0;
    for (auto& ranges : mapping.ranges)
        for (auto& range : ranges)
            toWrite += (int) range.variations.size();
    for (auto& layers : mapping.layers)
        for (auto& samples : layers)
            toWrite += (int) samples.size();
    int tried = 0;
    const auto write = [&] (const SourceSample& sample, const juce::String& relativePath)
    {
        if (progress != nullptr)
        {
            if (progress->isCancelled())
                return false;
            progress->setDone ((double) tried++ / (double) std::max (1, toWrite));
        }
        const auto problem = convertSample (formats, sample, work.getChildFile (relativePath), notes);
        if (problem.isNotEmpty())
        {
            notes.add (problem);
            return false;
        }
        ++result.samplesWritten;
        written[keyOf (sample)] = relativePath;
        return true;
    };

    for (int s = 0; s < (int) mapping.layers.size(); ++s)
        for (int l = 0; l < (int) mapping.layers[(size_t) s].size(); ++l)
        {
            const auto& samples = mapping.layers[(size_t) s][(size_t) l];
            for (int i = 0; i < (int) samples.size(); ++i)
                // Two-digit names keep the kit's order under the loader's name sort.
                write (samples[(size_t) i], kits::soundFolderPath (s) + "/" + kits::layerFolderName (l) + "/"
                                                + juce::String (i + 1).paddedLeft ('0', 2) + ".wav");
        }

    // The manifest: every velocity range with its variations, the files the layer folders
    // could not take in a folder of their own.
    kits::KitManifest manifest;
    for (int s = 0; s < (int) mapping.ranges.size(); ++s)
    {
        kits::ManifestPiece piece;
        piece.slot = s;
        piece.variationMode = mapping.variationMode[(size_t) s];
        int extra = 0;
        for (auto& range : mapping.ranges[(size_t) s])
        {
            kits::ManifestLayer layer;
            layer.loVel = range.loVel;
            layer.hiVel = range.hiVel;
            for (auto& sample : range.variations)
            {
                auto found = written.find (keyOf (sample));
                if (found == written.end()
                    && write (sample, kits::soundFolderPath (s) + "/variaciones/"
                                          + juce::String (++extra).paddedLeft ('0', 3) + ".wav"))
                    found = written.find (keyOf (sample));
                if (found != written.end())
                    layer.files.add (found->second);
            }
            if (! layer.files.isEmpty())
                piece.layers.push_back (std::move (layer));
        }
        if (! piece.layers.empty())
            manifest.pieces.push_back (std::move (piece));
    }
    if (! manifest.pieces.empty()
        && ! work.getChildFile (kits::manifestFileName).replaceWithText (kits::manifestText (manifest)))
        notes.add ("No se pudo escribir " + quoted (kits::manifestFileName));
    result.report.addArray (notes);

    if (progress != nullptr && progress->isCancelled())
    {
        scratch.deleteRecursively();
        result.samplesWritten = 0;
        result.cancelled = true;
        result.report.add (cancelledText());
        return result;
    }
    if (result.samplesWritten == 0)
    {
        scratch.deleteRecursively();
        result.report.add (juce::String::fromUTF8 ("Ningún sample escrito; no se crea el kit"));
        return result;
    }

    moveKitIntoPlace (scratch, work, destinationRoot, kit.name, result);
    if (progress != nullptr)
        progress->setDone (1.0);
    return result;
}

void moveKitIntoPlace (const juce::File& scratch, const juce::File& work, const juce::File& destinationRoot,
                       const juce::String& kitName, ImportResult& result)
{
    const auto folder = freshKitFolder (destinationRoot, kitName);
    const bool moved = work.moveFileTo (folder);
    scratch.deleteRecursively();
    if (! moved)
    {
        result.report.add ("No se pudo crear " + quoted (folder.getFullPathName()));
        result.samplesWritten = 0;
        return;
    }
    result.kitFolder = folder;
    result.report.add ("Kit escrito: " + quoted (folder.getFullPathName()) + " (" +
                       juce::String (result.samplesWritten) + " samples)");
}

int removeLeftoverScratchFolders (const juce::File& destinationRoot)
{
    int removed = 0;
    if (! destinationRoot.isDirectory())
        return removed;
    for (const auto& scratch : destinationRoot.findChildFiles (juce::File::findDirectories, false,
                                                               juce::String (scratchPrefix) + "*",
                                                               juce::File::FollowSymlinks::no))
        if (! scratch.isSymbolicLink() && isLeftBehind (scratch) && scratch.deleteRecursively (false))
            ++removed;
    return removed;
}

bool holdsForeignKit (const juce::File& folder)
{
    return folder.isDirectory()
           && (folder.getChildFile ("drumkit.xml").existsAsFile()
               || ! folder.findChildFiles (juce::File::findFiles, false, "*.sfz").isEmpty());
}

namespace
{
/** A Hydrogen kit download: unpacked beside where the kit is written, hidden and one level
    down like writeKit's work folder (what a crash leaves is never taken for a kit), read
    like a kit folder, and removed again whatever happened. */
ImportResult importKitArchive (const juce::File& archiveFile, const juce::File& destinationRoot, ImportProgress* progress)
{
    ImportResult result;
    if (! destinationRoot.createDirectory())
    {
        result.report.add ("No se pudo crear " + quoted (destinationRoot.getFullPathName()));
        return result;
    }

    const ScratchFolder inUse (destinationRoot);
    const auto& scratch = inUse.get();
    if (scratch == juce::File())
    {
        result.report.add ("No se pudo escribir en " + quoted (destinationRoot.getFullPathName()));
        return result;
    }
    const auto unpackedFolder = scratch.getChildFile ("archivo");
    const auto unpacked = kitarchive::unpack (archiveFile, unpackedFolder);
    if (! unpacked.ok)
    {
        scratch.deleteRecursively();
        result.report.add ("Archivo de kit rechazado: " + unpacked.problem + " (" + quoted (archiveFile.getFileName()) + ")");
        return result;
    }
    result.report.add ("Archivo " + quoted (archiveFile.getFileName()) + ": " + juce::String (unpacked.files) +
                       " ficheros desempaquetados");

    const auto xml = kitarchive::findDrumkitXml (unpackedFolder);
    if (xml == juce::File())
    {
        scratch.deleteRecursively();
        result.report.add ("No hay drumkit.xml en " + quoted (archiveFile.getFileName()));
        return result;
    }

    const auto kit = readHydrogenKit (xml);
    auto written = writeKit (kit, mapKit (kit), destinationRoot, progress);
    scratch.deleteRecursively();
    result.report.addArray (written.report);
    result.kitFolder = written.kitFolder;
    result.samplesWritten = written.samplesWritten;
    result.cancelled = written.cancelled;
    return result;
}
} // namespace

ImportResult importKit (const juce::File& source, const juce::File& destinationRoot, ImportProgress* progress)
{
    if (kitarchive::isKitArchive (source) && source.existsAsFile())
        return importKitArchive (source, destinationRoot, progress);

    ImportResult result;
    const auto file = findSourceFile (source, result.report);
    if (file == juce::File())
        return result;

    if (drumgizmo::isDrumGizmoKitFile (file))
    {
        const auto dg = drumgizmo::readKit (file);
        auto written = drumgizmo::importKit (dg, drumgizmo::defaultMicrophones (dg.channels), destinationRoot, progress);
        result.report.addArray (written.report);
        result.kitFolder = written.kitFolder;
        result.samplesWritten = written.samplesWritten;
        result.cancelled = written.cancelled;
        return result;
    }

    SourceKit kit;
    if (file.hasFileExtension ("sfz"))
        kit = readSfzKit (file);
    else if (file.getFileName().equalsIgnoreCase ("drumkit.xml") || file.hasFileExtension ("xml"))
        kit = readHydrogenKit (file);
    else
    {
        result.report.add ("No es un drumkit.xml ni un .sfz: " + quoted (file.getFullPathName()));
        return result;
    }

    auto written = writeKit (kit, mapKit (kit), destinationRoot, progress);
    result.report.addArray (written.report);
    result.kitFolder = written.kitFolder;
    result.cancelled = written.cancelled;
    result.samplesWritten = written.samplesWritten;
    return result;
}
} // namespace kitimport
