// The library panel: filtering 20000 songs as the user types (one frame is 16 ms), the
// whole list refresh around it, and filling the waveform of a 10-minute song in each
// format (what the thumbnail's background thread does after a song is chosen).

#include "engine/SongFormats.h"
#include "library/SongFilter.h"
#include "ui/library/LibraryPanel.h"
#include "ui/library/SongWaveform.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int librarySongs = 20000;
constexpr double waveformSeconds = 600.0;

struct PanelBenchFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-panel-bench-" + juce::Uuid().toString());

    PanelBenchFolder() { folder.createDirectory(); }
    ~PanelBenchFolder() { folder.deleteRecursively(); }
};

const juce::File& benchFolder()
{
    static const PanelBenchFolder bench;
    return bench.folder;
}

// Titles, artists and albums drawn from small word lists, with accents, like a real collection.
std::vector<LibraryTrack> makeTracks()
{
    const char* words[] = {"Noche", "Fuego", "Groove", "Balada", "Ritmo", "Sol", "Luna", "Camino", "Ñandú", "Corazón",
                           "Rock", "Blues", "Funk", "Tambor", "Viento", "Mar", "Río", "Ciudad", "Baile", "Canción"};
    juce::Random random (42);
    auto pick = [&] { return juce::String::fromUTF8 (words[random.nextInt (20)]); };

    std::vector<LibraryTrack> tracks;
    for (int i = 0; i < librarySongs; ++i)
    {
        LibraryTrack t;
        t.path = "/home/user/Música/Colección/" + pick() + "/" + juce::String (i) + " " + pick() + ".mp3";
        t.title = pick() + " " + pick() + " " + juce::String (i);
        t.artist = "Los " + pick() + "s";
        t.album = pick() + " en vivo";
        t.duration = 120.0 + i % 300;
        t.favorite = i % 7 == 0;
        t.recent = i % 5 == 0 ? 1700000000000 + i : 0;
        if (i % 3 == 0)
            t.members.add ("Ensayo");
        tracks.push_back (std::move (t));
    }
    return tracks;
}

const std::vector<LibraryTrack>& tracks20000()
{
    static const auto tracks = makeTracks();
    return tracks;
}

// A search text (range 0: matches about one song in ten; 1: a word in every artist; 2: none;
// 3: the history view, sorted newest first; 4: a playlist with a search).
struct FilterCase
{
    int view;
    const char* playlist;
    const char* text;
};
const FilterCase filterCases[] = {{1, "", "noche"}, {1, "", "los"}, {1, "", "zzqx"}, {3, "", ""},
                                  {10, "Ensayo", "FUEGO"}};

void BM_FilterSongs20000 (benchmark::State& state)
{
    const auto& c = filterCases[state.range (0)];
    const auto& tracks = tracks20000();
    songfilter::SongFilter filter;
    std::vector<int> rows;
    const auto text = juce::String::fromUTF8 (c.text);

    for (auto _ : state)
    {
        filter.filter (tracks, 1, c.view, c.playlist, text, rows);
        benchmark::DoNotOptimize (rows.data());
    }

    state.counters["rows"] = (double)rows.size();
}
BENCHMARK (BM_FilterSongs20000)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

// One keystroke in the search box: filter, list box update, selection, count and buttons.
void BM_PanelSearch20000 (benchmark::State& state)
{
    // Components and timers need the framework's message manager on this thread.
    juce::ScopedJuceInitialiser_GUI framework;
    const auto libraryFile = benchFolder().getChildFile ("panel-library.xml");
    LibraryPanel panel ([] (const juce::File&) { return false; }, [] { return 0.0; }, [] { return 0.0; },
                        [] (double) {}, [] {}, [] { return std::make_pair (0.0, 0.0); }, libraryFile);
    panel.setSize (219, 560);

    for (const auto& t : tracks20000())
        panel.getLibrary().appendTrack (t);

    const juce::String texts[] = {"n", "no", "noc", "noch", "noche", "noch", "noc", "no", "n", ""};
    size_t k = 0;

    for (auto _ : state)
    {
        panel.getSearchBox().setText (texts[k++ % 10], false);
        panel.refresh ({});
    }
}
BENCHMARK (BM_PanelSearch20000)->Unit (benchmark::kMillisecond);

// Scrolling through 20000 songs: move the list by a few rows and paint it (only the
// visible cards are painted).
void BM_PanelScrollAndPaint20000 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto libraryFile = benchFolder().getChildFile ("scroll-library.xml");
    LibraryPanel panel ([] (const juce::File&) { return false; }, [] { return 0.0; }, [] { return 0.0; },
                        [] (double) {}, [] {}, [] { return std::make_pair (0.0, 0.0); }, libraryFile);
    panel.setSize (219, 560);

    for (const auto& t : tracks20000())
        panel.getLibrary().appendTrack (t);
    panel.refresh ({});

    auto& list = panel.getSongList();
    juce::Image image (juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
    int row = 0;

    for (auto _ : state)
    {
        row = (row + 7) % 19000;
        list.scrollToEnsureRowIsOnscreen (row);
        juce::Graphics g (image);
        list.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_PanelScrollAndPaint20000)->Unit (benchmark::kMillisecond);

//==============================================================================
juce::String findOnPath (const juce::String& program)
{
    for (auto dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File (dir).getChildFile (program).existsAsFile())
            return juce::File (dir).getChildFile (program).getFullPathName();
    return {};
}

bool writeLongSong (const juce::File& file, juce::AudioFormat& format)
{
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
    if (out == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), 44100.0, 2, 16, {}, 5));
    if (writer == nullptr)
        return false;
    out.release();

    // Written in blocks: a swelling two-tone signal, so the peaks vary along the song.
    constexpr int block = 44100;
    juce::AudioBuffer<float> buffer (2, block);
    for (int b = 0; b < (int)waveformSeconds; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto n = (double)b * block + i;
            const auto level = 0.2f + 0.6f * (float)std::abs (std::sin (n * 1.0e-5));
            buffer.setSample (0, i, level * (float)std::sin (n * 0.0627));
            buffer.setSample (1, i, level * (float)std::sin (n * 0.0311));
        }
        if (!writer->writeFromAudioSampleBuffer (buffer, 0, block))
            return false;
    }
    return true;
}

/** The 10-minute songs, written once: WAV, FLAC, Ogg Vorbis, and MP3 when lame is installed. */
const juce::Array<juce::File>& longSongs()
{
    static const juce::Array<juce::File> songs = []
    {
        juce::Array<juce::File> made;
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        const auto folder = benchFolder();

        for (auto [name, format] : {std::pair<const char*, juce::AudioFormat*>{"long.wav", &wav},
                                    {"long.flac", &flac}, {"long.ogg", &ogg}})
            made.add (writeLongSong (folder.getChildFile (name), *format) ? folder.getChildFile (name) : juce::File());

        const auto lame = findOnPath ("lame");
        juce::ChildProcess encoder;
        const auto mp3 = folder.getChildFile ("long.mp3");
        const auto encoded = lame.isNotEmpty()
                             && encoder.start (juce::StringArray{lame, "--quiet", "-b", "192",
                                                                 made[0].getFullPathName(), mp3.getFullPathName()})
                             && encoder.waitForProcessToFinish (600000) && encoder.getExitCode() == 0;
        made.add (encoded ? mp3 : juce::File());
        return made;
    }();
    return songs;
}

// Range: 0 WAV, 1 FLAC, 2 Ogg Vorbis, 3 MP3. Each round starts with an empty cache, so the
// whole song is read; "open_ms" is the part the message thread waits for (setSource).
void BM_WaveformFill10Minutes (benchmark::State& state)
{
    const auto file = longSongs()[(int)state.range (0)];
    if (file == juce::File())
    {
        state.SkipWithError ("song could not be made (lame missing?)");
        return;
    }

    juce::AudioFormatManager formats;
    songs::registerSongFormats (formats);
    double openMs = 0.0;

    for (auto _ : state)
    {
        juce::AudioThumbnailCache cache (16);
        juce::AudioThumbnail thumbnail (512, formats, cache);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        thumbnail.setSource (new juce::FileInputSource (file));
        openMs += juce::Time::getMillisecondCounterHiRes() - start;

        while (!thumbnail.isFullyLoaded())
            juce::Thread::sleep (1);

        benchmark::DoNotOptimize (thumbnail.getApproximatePeak());
    }

    state.counters["open_ms"] = benchmark::Counter (openMs, benchmark::Counter::kAvgIterations);
    state.SetLabel (file.getFileExtension().toStdString());
}
BENCHMARK (BM_WaveformFill10Minutes)->DenseRange (0, 3)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
} // namespace

namespace
{
// One 15 Hz repaint of the waveform of a loaded 10-minute song (a 219 x 64 area: 51 bars).
void BM_WaveformPaint10Minutes (benchmark::State& state)
{
    const auto file = longSongs()[0];
    juce::AudioFormatManager formats;
    songs::registerSongFormats (formats);
    juce::AudioThumbnailCache cache (16);
    juce::AudioThumbnail thumbnail (512, formats, cache);
    thumbnail.setSource (new juce::FileInputSource (file));
    while (!thumbnail.isFullyLoaded())
        juce::Thread::sleep (1);

    juce::Image image (juce::Image::ARGB, 219, 64, true);
    songwaveform::Peaks peaks;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        songwaveform::paint (g, image.getBounds(), {waveformSeconds, 200.0, {100.0, 300.0}}, thumbnail, peaks);
    }
}
BENCHMARK (BM_WaveformPaint10Minutes)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
// A one-hour MP3 (six 10-minute streams without an info header, back to back, so the
// reader must find the length itself): what pointing a thumbnail at it costs the calling
// thread ("open_ms"), what choosing it costs the panel's message thread ("panel_choose_ms"), the longest repaint while the background thread
// fills it ("paint_max_ms", at 15 Hz), and the time until it is filled.
void BM_WaveformOneHourMp3 (benchmark::State& state)
{
    const auto wav = longSongs()[0];
    const auto tenMinutes = benchFolder().getChildFile ("long-untagged.mp3");
    const auto lame = findOnPath ("lame");
    juce::ChildProcess encoder;
    if (lame.isEmpty() || wav == juce::File()
        || !(tenMinutes.existsAsFile()
             || (encoder.start (juce::StringArray{lame, "--quiet", "-t", "-b", "192", wav.getFullPathName(),
                                                  tenMinutes.getFullPathName()})
                 && encoder.waitForProcessToFinish (600000) && encoder.getExitCode() == 0)))
    {
        state.SkipWithError ("no MP3 (lame missing?)");
        return;
    }

    const auto hour = benchFolder().getChildFile ("hour.mp3");
    if (!hour.existsAsFile())
    {
        juce::MemoryBlock data;
        tenMinutes.loadFileAsData (data);
        juce::FileOutputStream out (hour);
        for (int i = 0; i < 6; ++i)
            out.write (data.getData(), data.getSize());
    }

    juce::AudioFormatManager formats;
    songs::registerSongFormats (formats);
    juce::Image image (juce::Image::ARGB, 219, 64, true);
    songwaveform::Peaks peaks;
    double openMs = 0.0, paintMax = 0.0, length = 0.0;

    for (auto _ : state)
    {
        juce::AudioThumbnailCache cache (16);
        juce::AudioThumbnail thumbnail (512, formats, cache);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        thumbnail.setSource (new juce::FileInputSource (hour));
        openMs += juce::Time::getMillisecondCounterHiRes() - start;
        length = thumbnail.getTotalLength();

        while (!thumbnail.isFullyLoaded())
        {
            const auto paintStart = juce::Time::getMillisecondCounterHiRes();
            {
                juce::Graphics g (image);
                songwaveform::paint (g, image.getBounds(), {length, 1800.0, {}}, thumbnail, peaks);
            }
            paintMax = std::max (paintMax, juce::Time::getMillisecondCounterHiRes() - paintStart);
            juce::Thread::sleep (66);
        }
    }

    // What choosing it in the panel costs the message thread (the player left out): the
    // panel opens the waveform's reader on its own thread.
    double chooseMs = 0.0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        LibraryPanel panel ([] (const juce::File&) { return true; }, [] { return 0.0; }, [] { return 0.0; },
                            [] (double) {}, [] {}, [] { return std::make_pair (0.0, 0.0); },
                            benchFolder().getChildFile ("hour-library.xml"));
        LibraryTrack track;
        track.path = hour.getFullPathName();
        track.title = "Hour";
        panel.getLibrary().appendTrack (track);
        panel.refresh ({});

        const auto start = juce::Time::getMillisecondCounterHiRes();
        panel.chooseRow (0);
        chooseMs = juce::Time::getMillisecondCounterHiRes() - start;
    }

    state.counters["open_ms"] = benchmark::Counter (openMs, benchmark::Counter::kAvgIterations);
    state.counters["panel_choose_ms"] = chooseMs;
    state.counters["paint_max_ms"] = paintMax;
    state.counters["song_s"] = length;
}
BENCHMARK (BM_WaveformOneHourMp3)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace
