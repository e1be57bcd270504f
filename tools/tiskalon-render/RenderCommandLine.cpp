#include "RenderCommandLine.h"

#include "engine/SampleChooser.h"
#include "engine/SongFolder.h"
#include "midi/ModuleMaps.h"

#include <functional>

namespace
{
struct Flag
{
    const char* name;
    const char* valueName; // nullptr: the flag takes no value
    const char* help;
    std::function<juce::String (const juce::String& value, RenderOptions&)> apply; // returns an error text
};

juce::File fileFromArgument (const juce::String& value)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

/** A whole number in [low, high], or an error naming the flag. */
juce::String readInteger (const juce::String& flag, const juce::String& value, int low, int high, int& out)
{
    const auto trimmed = value.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return flag + " expects a whole number, got '" + value + "'";
    const int v = trimmed.getIntValue();
    if (v < low || v > high)
        return flag + " must lie in " + juce::String (low) + ".." + juce::String (high) + ", got " + trimmed;
    out = v;
    return {};
}

/** A decimal number in [low, high], or an error naming the flag. */
juce::String readNumber (const juce::String& flag, const juce::String& value, double low, double high, double& out)
{
    const auto trimmed = value.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.") ||
        trimmed.indexOfChar ('.') != trimmed.lastIndexOfChar ('.') || trimmed == ".")
        return flag + " expects a number, got '" + value + "'";
    const double v = trimmed.getDoubleValue();
    if (v < low || v > high)
        return flag + " must lie in " + juce::String (low) + ".." + juce::String (high) + ", got " + trimmed;
    out = v;
    return {};
}

juce::String moduleNames()
{
    juce::StringArray names;
    for (const auto& m : modules::all())
        names.add (m.id);
    return names.joinIntoString (", ");
}

const char* moduleHelp()
{
    static const std::string text =
        ("a drum module's note map with its zones, instead of --mapping: " + moduleNames()).toStdString();
    return text.c_str();
}

const std::vector<Flag>& flags()
{
    static const std::vector<Flag> table {
        { "--midi", "IN.mid", "Standard MIDI File to render (required)",
          [] (const juce::String& v, RenderOptions& o)
          {
              o.midiFile = fileFromArgument (v);
              return juce::String();
          } },
        { "--out", "OUT.wav", "stereo 32-bit float WAV to write (required)",
          [] (const juce::String& v, RenderOptions& o)
          {
              o.outFile = fileFromArgument (v);
              return juce::String();
          } },
        { "--kit", "DIR", "kit folder to play instead of the built-in sounds",
          [] (const juce::String& v, RenderOptions& o)
          {
              o.kitFolder = fileFromArgument (v);
              return juce::String();
          } },
        { "--rate", "HZ", "sample rate, 8000..384000 (default 48000)",
          [] (const juce::String& v, RenderOptions& o)
          {
              int rate = 0;
              auto error = readInteger ("--rate", v, 8000, 384000, rate);
              if (error.isEmpty())
                  o.sampleRate = rate;
              return error;
          } },
        { "--block", "FRAMES", "frames per block, 1..8192 (default 256)",
          [] (const juce::String& v, RenderOptions& o) { return readInteger ("--block", v, 1, 8192, o.blockSize); } },
        { "--mapping", "FILE", "MIDI map in the form of mapping-v2.json (default: the factory map)",
          [] (const juce::String& v, RenderOptions& o)
          {
              o.mappingFile = fileFromArgument (v);
              return juce::String();
          } },
        { "--module", "NAME", moduleHelp(),
          [] (const juce::String& v, RenderOptions& o)
          {
              if (modules::find (v) == nullptr)
                  return "--module expects one of " + moduleNames() + ", got '" + v + "'";
              o.module = v;
              return juce::String();
          } },
        { "--cc4", "on|off", "follow the hi-hat pedal on controller 4, as \"Pedal CC4\" (default on)",
          [] (const juce::String& v, RenderOptions& o)
          {
              if (v != "on" && v != "off")
                  return "--cc4 expects on or off, got '" + v + "'";
              o.hiHatCC4 = v == "on";
              return juce::String();
          } },
        { "--mixer", "FILE.xml", "mixer settings file; its entry for the built-in kit is applied",
          [] (const juce::String& v, RenderOptions& o)
          {
              o.mixerFile = fileFromArgument (v);
              return juce::String();
          } },
        { "--preset", "FILE.json", "mix preset applied before rendering (after --mixer)",
          [] (const juce::String& v, RenderOptions& o)
          {
              o.presetFile = fileFromArgument (v);
              return juce::String();
          } },
        { "--song", "FILE", "song under the MIDI (WAV, AIFF, FLAC, Ogg Vorbis, MP3, or a song folder with song.ini and stems); starts with the MIDI",
          [] (const juce::String& v, RenderOptions& o)
          {
              o.songFile = fileFromArgument (v);
              if (o.songFile.isDirectory())
              {
                  const auto folder = songfolder::readSongFolder (o.songFile);
                  if (! folder || folder->stems.empty())
                      return "--song: no song.ini or chart with audio stems in " + o.songFile.getFullPathName();
                  o.songFile = songfolder::entryFile (*folder);
              }
              return juce::String();
          } },
        { "--mute-drum-stem", nullptr, "a song folder plays without its drum stems (\"Sin bateria\")",
          [] (const juce::String&, RenderOptions& o)
          {
              o.muteDrumStems = true;
              return juce::String();
          } },
        { "--speed", "X", "song speed, 0.25..1.5 (default 1)",
          [] (const juce::String& v, RenderOptions& o) { return readNumber ("--speed", v, 0.25, 1.5, o.speed); } },
        { "--keep-pitch", nullptr, "the speed changes the tempo only, the song keeps its key (\"Tono fijo\")",
          [] (const juce::String&, RenderOptions& o)
          {
              o.keepPitch = true;
              return juce::String();
          } },
        { "--music-volume", "V", "song level, 0..1 (default 0.25)",
          [] (const juce::String& v, RenderOptions& o)
          {
              double volume = 0.0;
              auto error = readNumber ("--music-volume", v, 0.0, 1.0, volume);
              if (error.isEmpty())
                  o.musicVolume = (float) volume;
              return error;
          } },
        { "--loop", "A:B", "loop A/B in song seconds, A < B; the song starts at A (needs --seconds)",
          [] (const juce::String& v, RenderOptions& o)
          {
              if (! v.containsChar (':'))
                  return juce::String ("--loop expects A:B, got '" + v + "'");
              auto error = readNumber ("--loop", v.upToFirstOccurrenceOf (":", false, false), 0.0, 1.0e6, o.loopA);
              if (error.isEmpty())
                  error = readNumber ("--loop", v.fromFirstOccurrenceOf (":", false, false), 0.0, 1.0e6, o.loopB);
              if (error.isEmpty() && o.loopB <= o.loopA)
                  error = "--loop needs A < B, got '" + v + "'";
              o.loop = error.isEmpty();
              return error;
          } },
        { "--count-in", "SECONDS", "count-in before the song and the MIDI, 1..60 s",
          [] (const juce::String& v, RenderOptions& o)
          { return readInteger ("--count-in", v, 1, 60, o.countInSeconds); } },
        { "--metronome", "BPM[:BEATS]", "metronome at 30..300 bpm, 2..16 beats a bar (default 4)",
          [] (const juce::String& v, RenderOptions& o)
          {
              auto error =
                  readInteger ("--metronome", v.upToFirstOccurrenceOf (":", false, false), 30, 300, o.metronomeBpm);
              if (error.isEmpty() && v.containsChar (':'))
                  error =
                      readInteger ("--metronome", v.fromFirstOccurrenceOf (":", false, false), 2, 16, o.beatsPerBar);
              return error;
          } },
        { "--seconds", "S", "render exactly this long, 0.001..36000 s (default: until all has ended)",
          [] (const juce::String& v, RenderOptions& o)
          { return readNumber ("--seconds", v, 0.001, 36000.0, o.seconds); } },
        { "--max-seconds", "S", "refuse a MIDI file (with its count-in) longer than this, 1..360000 s (default 21600)",
          [] (const juce::String& v, RenderOptions& o)
          { return readNumber ("--max-seconds", v, 1.0, 360000.0, o.maxSeconds); } },
        { "--variations", "MODE",
          "how the files of a layer take turns: random (no file twice in a row, the default), alternate or first",
          [] (const juce::String& v, RenderOptions& o)
          {
              o.variations = variation::modeFromName (v.trim().toStdString());
              return o.variations < 0 ? "--variations expects random, alternate or first, got '" + v + "'"
                                      : juce::String();
          } },
        { "--seed", "N", "seed of the random variations, 0..999999999 (default 1): the same seed, the same render",
          [] (const juce::String& v, RenderOptions& o)
          { return readInteger ("--seed", v, 0, 999999999, o.variationSeed); } },
        { "--help", nullptr, "show this text",
          [] (const juce::String&, RenderOptions& o)
          {
              o.showHelp = true;
              return juce::String();
          } },
        { "--version", nullptr, "show the program's version",
          [] (const juce::String&, RenderOptions& o)
          {
              o.showVersion = true;
              return juce::String();
          } },
    };
    return table;
}
} // namespace

juce::String parseRenderOptions (const juce::StringArray& args, RenderOptions& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const Flag* flag = nullptr;
        for (const auto& f : flags())
            if (arg == f.name)
                flag = &f;

        if (flag == nullptr)
            return "unknown argument '" + arg + "'";

        juce::String value;
        if (flag->valueName != nullptr)
        {
            if (i + 1 >= args.size())
                return arg + " needs a value (" + flag->valueName + ")";
            value = args[++i];
        }

        if (auto error = flag->apply (value, options); error.isNotEmpty())
            return error;
    }

    if (options.showHelp || options.showVersion)
        return {};
    if (options.midiFile == juce::File())
        return "--midi is required";
    if (options.module.isNotEmpty() && options.mappingFile != juce::File())
        return "--module and --mapping exclude each other";
    if (options.outFile == juce::File())
        return "--out is required";

    const bool songOnly = options.speed != 1.0 || options.keepPitch || options.musicVolume != 0.25f || options.loop ||
                          options.countInSeconds > 0;
    if (songOnly && options.songFile == juce::File())
        return "--speed, --keep-pitch, --music-volume, --loop and --count-in need --song";
    if (options.loop && options.seconds <= 0.0)
        return "--loop needs --seconds: a looping song never ends";
    return {};
}

juce::String renderUsage()
{
    juce::String text = "usage: tiskalon-render --midi IN.mid --out OUT.wav [options]\n"
                        "Renders a Standard MIDI File through the drum engine into a stereo WAV file, offline.\n\n";
    for (const auto& f : flags())
    {
        auto left = juce::String ("  ") + f.name;
        if (f.valueName != nullptr)
            left << " " << f.valueName;
        text << left.paddedRight (' ', 30) << f.help << "\n";
    }
    return text;
}
