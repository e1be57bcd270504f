#include "practice/TakeList.h"

#include "practice/TakeFile.h"
#include "practice/TakeFileAccess.h"
#include "practice/TakeNames.h"
#include "practice/TakeScoring.h"

#include <algorithm>

namespace takelist
{
TakeEntry read (const juce::File& file, const practice::ScoringOptions& scoring, const std::atomic<bool>* cancel)
{
    TakeEntry entry;
    entry.file = file;
    entry.name = file.getFileNameWithoutExtension();
    entry.modified = file.getLastModificationTime();
    entry.fileBytes = file.getSize();
    entry.date = entry.modified;
    entry.song = takenames::noSong;

    auto unreadable = [&entry] (const char* why)
    {
        entry.damaged = true;
        entry.damage = juce::String::fromUTF8 (why);
        return entry;
    };

    takefiles::Refusal refusal;
    auto in = takefiles::openForReading (file, takefiles::maxTakeBytes, &refusal);
    if (in == nullptr)
        return unreadable (refusal == takefiles::Refusal::tooLarge   ? tooLargeText
                           : refusal == takefiles::Refusal::notRegular ? notRegularText
                                                                       : notMidiText);
    const std::atomic<bool> never { false };
    takefiles::CancellableInputStream stream (*in, cancel != nullptr ? *cancel : never);

    const auto summary = summariseTakeFile (stream);
    if (! summary)
        return unreadable (notMidiText);
    entry.lengthSeconds = summary->lengthSeconds;
    entry.hits = summary->hits;
    if (summary->isTake)
    {
        entry.info = summary->info;
        if (summary->info.startTime.toMilliseconds() > 0)
            entry.date = summary->info.startTime;
        if (summary->info.songTitle.isNotEmpty())
            entry.song = summary->info.songTitle;
    }

    if (const auto kept = practice::keptFigures (entry.info, scoring))
        entry.timing = kept;
    else if (entry.hits > 0 && entry.hits <= maxScoredHits && summary->events <= maxScoredEvents && stream.setPosition (0))
    {
        auto options = scoring;
        options.beatsPerBar = juce::jmax (1, entry.info.beatsPerBar);
        if (const auto scored = practice::scoreMidiTake (stream, options); scored.ok && scored.score.all.hits > 0)
            entry.timing = scored.score.all;
    }
    return entry;
}

std::vector<TakeEntry> scan (const juce::File& folder, const practice::ScoringOptions& scoring,
                             const std::vector<TakeEntry>* known, const std::atomic<bool>* cancel)
{
    std::vector<TakeEntry> entries;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.mid"))
    {
        if (cancel != nullptr && cancel->load())
            break;
        const TakeEntry* same = nullptr;
        if (known != nullptr)
        {
            const auto bytes = f.getSize();
            const auto modified = f.getLastModificationTime();
            for (const auto& k : *known)
                if (k.file == f && k.fileBytes == bytes && k.modified == modified)
                {
                    same = &k;
                    break;
                }
        }
        entries.push_back (same != nullptr ? *same : read (f, scoring, cancel));
    }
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
    if (const auto& c = take.info.chart)
    {
        const double mean = std::abs (c->meanMs) < 0.05 ? 0.0 : c->meanMs;
        auto text = "Acertadas " + juce::String (c->hit) + "/" + juce::String (c->notes);
        if (c->hit > 0)
            text << juce::String::fromUTF8 (" \u00b7 ") << (mean >= 0.0 ? "+" : "") << juce::String (mean, 1) << " ms "
                 << juce::String::fromUTF8 ("\u00b1") << juce::String (c->spreadMs, 1);
        if (c->extra > 0)
            text << juce::String::fromUTF8 (" \u00b7 ") << juce::String (c->extra) << juce::String::fromUTF8 (" de más");
        return text;
    }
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
    // Not a folder; a FIFO or a link named like a take goes as any file does (unlinked, never opened).
    return take.existsAsFile() && take.deleteFile();
}
} // namespace takelist
