#include "practice/TakeList.h"

#include "practice/TakeFile.h"
#include "practice/TakeNames.h"
#include "practice/TakeScoring.h"

#include <algorithm>

namespace takelist
{
TakeEntry read (const juce::File& file, const practice::ScoringOptions& scoring)
{
    TakeEntry entry;
    entry.file = file;
    entry.name = file.getFileNameWithoutExtension();
    entry.date = file.getLastModificationTime();
    entry.song = takenames::noSong;

    const auto contents = readTakeFile (file);
    if (! contents)
    {
        entry.damaged = true;
        return entry;
    }
    entry.lengthSeconds = contents->lengthSeconds;
    for (const auto& m : contents->performance.messages)
        entry.hits += m.message.isNoteOn() ? 1 : 0;
    if (contents->isTake)
    {
        entry.info = contents->info;
        if (contents->info.startTime.toMilliseconds() > 0)
            entry.date = contents->info.startTime;
        if (contents->info.songTitle.isNotEmpty())
            entry.song = contents->info.songTitle;
    }

    if (const auto kept = practice::keptFigures (entry.info, scoring))
        entry.timing = kept;
    else if (entry.hits > 0)
    {
        auto options = scoring;
        options.beatsPerBar = juce::jmax (1, entry.info.beatsPerBar);
        juce::FileInputStream in (file);
        if (in.openedOk())
            if (const auto scored = practice::scoreMidiTake (in, options); scored.ok && scored.score.all.hits > 0)
                entry.timing = scored.score.all;
    }
    return entry;
}

std::vector<TakeEntry> scan (const juce::File& folder, const practice::ScoringOptions& scoring)
{
    std::vector<TakeEntry> entries;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.mid"))
        entries.push_back (read (f, scoring));
    std::sort (entries.begin(), entries.end(),
               [] (const TakeEntry& a, const TakeEntry& b)
               {
                   if (a.date != b.date)
                       return a.date > b.date;
                   return a.name > b.name;
               });
    return entries;
}

juce::String lengthText (double seconds)
{
    const auto total = (juce::int64) std::max (0.0, std::floor (seconds));
    const auto h = total / 3600, m = (total / 60) % 60, s = total % 60;
    auto two = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return h > 0 ? juce::String (h) + ":" + two (m) + ":" + two (s) : juce::String (m) + ":" + two (s);
}

juce::String timingText (const TakeEntry& take)
{
    if (! take.timing)
        return "-";
    const auto& t = *take.timing;
    const double mean = std::abs (t.meanMs) < 0.05 ? 0.0 : t.meanMs; // no "-0.0"
    return (mean >= 0.0 ? "+" : "") + juce::String (mean, 1) + " ms " + juce::String::fromUTF8 ("\u00b1")
           + juce::String (t.spreadMs, 1) + ", " + juce::String (juce::roundToInt (t.within10)) + " %";
}

juce::String dateText (juce::Time t)
{
    return t.formatted ("%d/%m/%Y %H:%M");
}

bool rename (const juce::File& take, const juce::String& newName, juce::File* renamed)
{
    const auto safe = takenames::safeName (newName);
    if (safe.isEmpty() || ! take.existsAsFile())
        return false;
    const auto target = take.getSiblingFile (safe + ".mid");
    if (target == take)
        return true;
    if (target.exists() || ! take.moveFileTo (target))
        return false;
    if (renamed != nullptr)
        *renamed = target;
    return true;
}

bool remove (const juce::File& take)
{
    return take.existsAsFile() && take.deleteFile();
}
} // namespace takelist
