// A JACK MIDI client that plays a drum groove into another client's MIDI input, at exact
// frames, for the interface load benchmark (bench/ui-load.py). Channel 10, the factory map's
// notes; every note-on is followed 20 ms later by its note-off, as drum modules send them.
//
//   tiskalon_groove_feeder dense|sparse|<strokes per second> <seconds> [destination port]
//
// dense: sixteenths at 240 bpm (16 steps/s) with hi-hat, kick or snare, toms and cymbals,
// about 65 note-ons a second. sparse: eighths at 120 bpm with hi-hat, kick and snare, about
// 9 a second. A number: that many single strokes a second going round the kit (a fill).

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Note
{
    std::uint64_t frame;
    unsigned char status, note, velocity;
};

constexpr unsigned char kick = 36, snare = 38, hihat = 42, crash = 49, ride = 51, tom1 = 48, tom2 = 45, tom3 = 43;

jack_client_t* client = nullptr;
jack_port_t* port = nullptr;
std::vector<Note> notes; // sorted by frame, built before the client starts
std::size_t next = 0;
std::uint64_t framesDone = 0;
std::atomic<bool> finished { false };
volatile std::sig_atomic_t stopRequested = 0;

/** The note-ons of one step: a pattern of four bars of sixteen steps. */
std::vector<unsigned char> stepNotes (bool dense, long step)
{
    const long inBar = step % 16, bar = (step / 16) % 4;
    std::vector<unsigned char> out;
    if (dense)
    {
        out.push_back (hihat);
        out.push_back (inBar % 4 == 0 ? kick : (inBar % 4 == 2 ? snare : (inBar % 2 == 1 ? kick : snare)));
        static const unsigned char toms[] = { tom1, tom2, tom3, snare };
        out.push_back (toms[(step / 2) % 4]);
        if (inBar % 2 == 0)
            out.push_back (inBar == 0 ? crash : ride);
        if (bar == 3 && inBar >= 12)
            out.push_back (tom3);
    }
    else
    {
        if (inBar % 2 != 0)
            return out;
        out.push_back (hihat);
        if (inBar % 8 == 0)
            out.push_back (kick);
        else if (inBar % 8 == 4)
            out.push_back (snare);
        if (inBar == 6 || (bar == 3 && inBar == 14))
            out.push_back (kick);
    }
    return out;
}

void buildNotes (const std::string& kind, double seconds, double rate)
{
    const std::uint64_t offFrames = (std::uint64_t) std::lround (0.020 * rate);
    const auto add = [&] (double at, unsigned char note, unsigned char velocity)
    {
        const auto frame = (std::uint64_t) std::llround (at * rate);
        notes.push_back ({ frame, 0x99, note, velocity });
        notes.push_back ({ frame + offFrames, 0x89, note, 0 });
    };

    if (kind == "dense" || kind == "sparse")
    {
        const bool dense = kind == "dense";
        const double stepSeconds = 1.0 / 16.0; // sixteenths at 240 bpm, eighths of 120 bpm use every other
        for (long step = 0; step * stepSeconds < seconds; ++step)
        {
            int i = 0;
            for (auto note : stepNotes (dense, step))
            {
                add (step * stepSeconds + 0.0005 * i, note, (unsigned char) (70 + (step * 13 + i * 7) % 57));
                ++i;
            }
        }
    }
    else
    {
        const double perSecond = std::atof (kind.c_str());
        if (perSecond <= 0.0)
        {
            std::fprintf (stderr, "unknown groove '%s'\n", kind.c_str());
            std::exit (2);
        }
        static const unsigned char round[] = { snare, tom1, tom2, tom3, kick, hihat, snare, crash };
        for (long i = 0; i / perSecond < seconds; ++i)
            add (i / perSecond, round[i % 8], (unsigned char) (80 + (i * 11) % 47));
    }

    std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.frame < b.frame; });
}

int process (jack_nframes_t frames, void*)
{
    void* buffer = jack_port_get_buffer (port, frames);
    jack_midi_clear_buffer (buffer);
    const std::uint64_t end = framesDone + frames;
    while (next < notes.size() && notes[next].frame < end)
    {
        const auto& n = notes[next];
        const unsigned char bytes[3] = { n.status, n.note, n.velocity };
        const auto at = n.frame > framesDone ? (jack_nframes_t) (n.frame - framesDone) : 0;
        jack_midi_event_write (buffer, at, bytes, 3);
        ++next;
    }
    framesDone = end;
    if (next >= notes.size())
        finished = true;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s dense|sparse|<strokes per second> <seconds> [destination port]\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const double seconds = std::atof (argv[2]);
    const char* destination = argc > 3 ? argv[3] : "Tiskalon Studio:midi_in";

    jack_status_t status {};
    client = jack_client_open ("groove-feeder", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }
    buildNotes (kind, seconds, (double) jack_get_sample_rate (client));
    port = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, nullptr);
    std::signal (SIGINT, [] (int) { stopRequested = 1; });
    std::signal (SIGTERM, [] (int) { stopRequested = 1; });
    if (port == nullptr || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "could not start the JACK client\n");
        return 1;
    }
    if (jack_connect (client, jack_port_name (port), destination) != 0)
        std::fprintf (stderr, "could not connect to %s\n", destination);

    std::size_t noteOns = 0;
    for (const auto& n : notes)
        noteOns += n.status == 0x99 ? 1 : 0;
    std::printf ("%zu note-ons in %.0f s (%.1f a second)\n", noteOns, seconds, noteOns / seconds);
    std::fflush (stdout);

    while (! finished && ! stopRequested)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
