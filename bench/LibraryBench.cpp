// Music library throughput: indexing a generated tree of short songs, and loading,
// saving and looking up a library of 20000 songs.

#include "library/LibraryIndexer.h"
#include "library/LibraryModel.h"

#include "core/SettingsFile.h"
#include "core/SettingsWriter.h"
#include <benchmark/benchmark.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr int songsInTree = 2000;
constexpr int songsInLibrary = 20000;

// The generated songs and libraries, removed when the program ends.
struct BenchFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-library-bench-" + juce::Uuid().toString());

    BenchFolder() { folder.createDirectory(); }
    ~BenchFolder() { folder.deleteRecursively(); }
};

juce::File benchFolder()
{
    static const BenchFolder bench;
    return bench.folder;
}

bool writeTone (const juce::File& file, juce::AudioFormat& format, double seconds)
{
    file.getParentDirectory().createDirectory();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
    if (out == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), 44100.0, 2, 16, {}, 4));
    if (writer == nullptr)
        return false;
    out.release();

    const int n = (int)(seconds * 44100.0);
    juce::AudioBuffer<float> tone (2, n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, i, 0.25f * (float)std::sin (0.0627 * i * (c + 1)));
    return writer->writeFromAudioSampleBuffer (tone, 0, n);
}

juce::String findOnPath (const juce::String& program)
{
    for (auto dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File (dir).getChildFile (program).existsAsFile())
            return juce::File (dir).getChildFile (program).getFullPathName();
    return {};
}

/** One master song per format; MP3 through the lame encoder when it is installed. */
juce::Array<juce::File> masterSongs()
{
    const auto masters = benchFolder().getChildFile ("masters");
    juce::Array<juce::File> songs;
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    if (writeTone (masters.getChildFile ("m.wav"), wav, 2.0))
        songs.add (masters.getChildFile ("m.wav"));
    if (writeTone (masters.getChildFile ("m.flac"), flac, 2.0))
        songs.add (masters.getChildFile ("m.flac"));
    if (writeTone (masters.getChildFile ("m.ogg"), ogg, 2.0))
        songs.add (masters.getChildFile ("m.ogg"));

    const auto lame = findOnPath ("lame");
    if (lame.isEmpty())
    {
        std::fprintf (stderr, "lame not found: the song tree has no MP3 files\n");
    }
    else
    {
        juce::ChildProcess encoder;
        const auto mp3 = masters.getChildFile ("m.mp3");
        juce::StringArray command{lame, "--quiet", "-b", "128"};
        command.add (songs[0].getFullPathName());
        command.add (mp3.getFullPathName());

        if (encoder.start (command) && encoder.waitForProcessToFinish (60000) && mp3.existsAsFile())
            songs.add (mp3);
        else
            std::fprintf (stderr, "lame failed: the song tree has no MP3 files\n");
    }

    return songs;
}

/** songsInTree tagged songs, the formats mixed evenly, 50 to a folder, two levels deep. */
const juce::File& songTree()
{
    static const juce::File tree = []
    {
        const auto root = benchFolder().getChildFile ("tree");
        const auto masters = masterSongs();

        for (int i = 0; i < songsInTree; ++i)
        {
            const auto& master = masters[i % masters.size()];
            const auto file = root.getChildFile ("disc" + juce::String (i / 500))
                                  .getChildFile ("album" + juce::String (i / 50))
                                  .getChildFile ("Song " + juce::String (i) + master.getFileExtension());
            file.getParentDirectory().createDirectory();
            master.copyFileTo (file);

            TagLib::FileRef ref (file.getFullPathName().toRawUTF8(), false);
            if (!ref.isNull() && ref.tag() != nullptr)
            {
                ref.tag()->setTitle (("Title " + juce::String (i)).toRawUTF8());
                ref.tag()->setArtist (("Artist " + juce::String (i % 37)).toRawUTF8());
                ref.tag()->setAlbum (("Album " + juce::String (i / 50)).toRawUTF8());
                ref.save();
            }
        }

        std::fprintf (stderr, "song tree: %d songs in %d formats\n", songsInTree, masters.size());
        return root;
    }();
    return tree;
}

LibraryTrack makeSong (int i)
{
    LibraryTrack t;
    t.path = "/home/user/Music/Artist " + juce::String (i % 97) + "/Album " + juce::String (i % 1000) + "/" +
             juce::String (i) + " Some Song Title.flac";
    t.title = "Some Song Title " + juce::String (i);
    t.artist = "Artist " + juce::String (i % 97);
    t.album = "Album " + juce::String (i % 1000);
    t.duration = 180.0 + (i % 240) + 0.25;
    t.favorite = i % 7 == 0;
    t.recent = i % 3 == 0 ? 1767225600000LL + i : 0;
    if (i % 4 == 0)
        t.members = {"Ensayo", "Favoritas de " + juce::String (i % 5)};
    return t;
}

std::unique_ptr<LibraryModel> makeLibrary (const juce::File& file)
{
    return std::make_unique<LibraryModel> ([] (const juce::File&) { return false; }, [] { return 0.0; },
                                           [] { return 0.0; }, [] (double) {}, file);
}

const juce::File& bigLibraryFile()
{
    static const juce::File file = []
    {
        const auto f = benchFolder().getChildFile ("big/music-library.xml");
        auto library = makeLibrary (f);
        library->playlists = {"Ensayo", "Favoritas de 0", "Favoritas de 1"};
        for (int i = 0; i < songsInLibrary; ++i)
            library->appendTrack (makeSong (i));
        library->saveLibrary();
        return f;
    }();
    return file;
}

//==============================================================================
void BM_IndexSongTree (benchmark::State& state)
{
    const auto& root = songTree();
    size_t found = 0;

    for (auto _ : state)
    {
        auto tracks = libraryindex::indexFiles ({root});
        found = tracks.size();
        benchmark::DoNotOptimize (tracks.data());
    }

    state.counters["songs"] = (double)found;
    state.counters["songs_per_second"] =
        benchmark::Counter ((double)found * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_IndexSongTree)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// The same songs, one format at a time (handed over as files, so no folder scan).
void BM_IndexOneFormat (benchmark::State& state)
{
    static const char* const extensions[] = {"wav", "flac", "ogg", "mp3"};
    const juce::String extension = extensions[state.range (0)];
    const auto items = songTree().findChildFiles (juce::File::findFiles, true, "*." + extension);
    state.SetLabel (extension.toStdString());

    if (items.isEmpty())
    {
        state.SkipWithError ("no songs of this format (lame missing?)");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (libraryindex::indexFiles (items).size());

    state.counters["songs_per_second"] =
        benchmark::Counter ((double)items.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_IndexOneFormat)->DenseRange (0, 3)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

void BM_LoadLibrary20000 (benchmark::State& state)
{
    const auto& file = bigLibraryFile();

    for (auto _ : state)
    {
        auto library = makeLibrary (file);
        library->loadLibrary();
        benchmark::DoNotOptimize (library->getTracks().size());

        state.PauseTiming();
        library.reset(); // its destructor saves, which is measured separately
        state.ResumeTiming();
    }

    state.counters["file_MB"] = (double)file.getSize() / 1.0e6;
}
BENCHMARK (BM_LoadLibrary20000)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_SaveLibrary20000 (benchmark::State& state)
{
    auto library = makeLibrary (benchFolder().getChildFile ("save/music-library.xml"));
    library->playlists = {"Ensayo", "Favoritas de 0", "Favoritas de 1"};
    for (int i = 0; i < songsInLibrary; ++i)
        library->appendTrack (makeSong (i));

    for (auto _ : state)
        library->saveLibrary();
}
BENCHMARK (BM_SaveLibrary20000)->Unit (benchmark::kMillisecond)->UseRealTime();

// The same save as the running program makes it: what the message thread spends is the
// document's text; the settings writer puts it on disk (timed apart, not counted here).
void BM_SaveLibrary20000Queued (benchmark::State& state)
{
    auto library = makeLibrary (benchFolder().getChildFile ("save-queued/music-library.xml"));
    library->playlists = {"Ensayo", "Favoritas de 0", "Favoritas de 1"};
    for (int i = 0; i < songsInLibrary; ++i)
        library->appendTrack (makeSong (i));

    settingswriter::start();
    for (auto _ : state)
    {
        library->saveLibrary();
        state.PauseTiming();
        settingswriter::flush();
        state.ResumeTiming();
    }
    settingswriter::finish();
}
BENCHMARK (BM_SaveLibrary20000Queued)->Unit (benchmark::kMillisecond)->UseRealTime();

// Merging an indexing result of 20000 songs, half of them already present, into a
// library of 20000, including the save of the 30000 songs that follows.
void BM_MergeIntoLibrary20000 (benchmark::State& state)
{
    std::vector<LibraryTrack> found;
    for (int i = songsInLibrary / 2; i < songsInLibrary + songsInLibrary / 2; ++i)
        found.push_back (makeSong (i));

    for (auto _ : state)
    {
        state.PauseTiming();
        auto library = makeLibrary (benchFolder().getChildFile ("merge/music-library.xml"));
        for (int i = 0; i < songsInLibrary; ++i)
            library->appendTrack (makeSong (i));
        auto copy = found;
        state.ResumeTiming();

        library->mergeIndexedTracks (std::move (copy));

        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_MergeIntoLibrary20000)->Unit (benchmark::kMillisecond)->UseRealTime();

// The lookup-and-append loop of a merge alone: 20000 results, half of them known.
void BM_AppendResults20000 (benchmark::State& state)
{
    std::vector<LibraryTrack> found;
    for (int i = songsInLibrary / 2; i < songsInLibrary + songsInLibrary / 2; ++i)
        found.push_back (makeSong (i));

    for (auto _ : state)
    {
        state.PauseTiming();
        auto library = makeLibrary (benchFolder().getChildFile ("append/music-library.xml"));
        for (int i = 0; i < songsInLibrary; ++i)
            library->appendTrack (makeSong (i));
        auto copy = found;
        state.ResumeTiming();

        int added = 0;
        for (auto& t : copy)
            added += library->appendTrack (std::move (t)) >= 0 ? 1 : 0;
        benchmark::DoNotOptimize (added);

        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_AppendResults20000)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_IndexOfTrack20000 (benchmark::State& state)
{
    auto library = makeLibrary (benchFolder().getChildFile ("lookup/music-library.xml"));
    juce::StringArray paths;
    for (int i = 0; i < songsInLibrary; ++i)
    {
        library->appendTrack (makeSong (i));
        paths.add (makeSong (i * 7 % (2 * songsInLibrary)).path); // half hits, half misses
    }

    for (auto _ : state)
    {
        int hits = 0;
        for (const auto& p : paths)
            hits += library->indexOfTrack (p) >= 0 ? 1 : 0;
        benchmark::DoNotOptimize (hits);
    }

    state.counters["lookups_per_second"] =
        benchmark::Counter ((double)paths.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_IndexOfTrack20000)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

// The framework's share of loading and saving: parsing the document, and writing
// an already built document into memory.
namespace
{
void BM_FrameworkParse20000 (benchmark::State& state)
{
    const auto& file = bigLibraryFile();
    for (auto _ : state)
    {
        auto xml = juce::parseXML (file);
        benchmark::DoNotOptimize (xml.get());
    }
}
BENCHMARK (BM_FrameworkParse20000)->Unit (benchmark::kMillisecond)->UseRealTime();

// The one pass without recursion that the library's reader runs before that parse.
void BM_XmlShapeCheck20000 (benchmark::State& state)
{
    const auto text = settings::loadText (bigLibraryFile(), 128 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize (settings::hasSafeXmlShape (text, { 64, 8000000 }));
}
BENCHMARK (BM_XmlShapeCheck20000)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_FrameworkWriteTo20000 (benchmark::State& state)
{
    auto xml = juce::parseXML (bigLibraryFile());
    for (auto _ : state)
    {
        juce::MemoryOutputStream m (1 << 16);
        xml->writeTo (m);
        benchmark::DoNotOptimize (m.getDataSize());
    }
}
BENCHMARK (BM_FrameworkWriteTo20000)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
