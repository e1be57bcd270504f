#include "RenderOptions.h"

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
        { "--help", nullptr, "show this text",
          [] (const juce::String&, RenderOptions& o)
          {
              o.showHelp = true;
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

    if (options.showHelp)
        return {};
    if (options.midiFile == juce::File())
        return "--midi is required";
    if (options.outFile == juce::File())
        return "--out is required";
    return {};
}

juce::String renderUsage()
{
    juce::String text = "usage: tiskalon-render --midi IN.mid --out OUT.wav [options]\n";
    for (const auto& f : flags())
    {
        auto left = juce::String ("  ") + f.name;
        if (f.valueName != nullptr)
            left << " " << f.valueName;
        text << left.paddedRight (' ', 22) << f.help << "\n";
    }
    return text;
}
