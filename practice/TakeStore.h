#pragma once

#include "practice/TakeEvent.h"
#include "practice/TakeScoring.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <vector>

/** Turning journals into take files: at the end of a recording, and at the next start for
    the journals a crash or a power loss left behind. Any thread; one call at a time per
    journal. */
namespace takestore
{
/** The suffix a damaged journal is kept aside under, beside the take recovered from it. */
inline constexpr const char* damagedSuffix = ".damaged";

struct Converted
{
    bool ok = false;            // the take file was written
    juce::File take;            // the take file (when ok)
    juce::int64 events = 0;     // events read from the journal
    bool damaged = false;       // parts of the journal could not be read; it is kept aside
    bool notAJournal = false;   // no take's header: nothing recovered, the file kept aside
    bool cancelled = false;     // stopped by cancel: nothing written, the journal as it was
};

/** Writes the take file "<journal's stem>.mid" (a free name beside it when that exists)
    from the journal, then deletes the journal, or keeps it aside under damagedSuffix when
    it was damaged. When the take cannot be written the journal stays as it is. Only a
    regular file of at most takefiles::maxJournalBytes is read (anything else is left as it
    is, notAJournal). The take keeps its figures from the journal's exact times, scored with
    scoring. When cancel is set during the conversion, nothing is written. chartScore: the
    practice page's chart figures at the take's end, kept with the take (none for a journal
    a crash left: the page's run is gone with it). */
Converted convertJournal (const juce::File& journal, const practice::ScoringOptions& scoring = {},
                          const std::atomic<bool>* cancel = nullptr,
                          const std::optional<TakeInfo::ChartScore>& chartScore = std::nullopt);

/** Removes the scratch files a take file's writer leaves when the program is killed
    while it writes (".<name>-<hex>.part"). Only while no take is being written. */
void removeScratchFiles (const juce::File& folder);

/** The journals in folder (regular files only), oldest name first. */
std::vector<juce::File> journalsIn (const juce::File& folder);
} // namespace takestore
