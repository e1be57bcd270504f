#pragma once

#include "core/AppDataFolder.h"
#include "midi/HitQueue.h"
#include "midi/MidiMap.h"
#include "support/ScopedAppDataFolder.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace miditest
{
/** Points the data folder at a fresh temporary folder for the life of the object. */
struct ScopedDataFolder
{
    ScopedDataFolder() { folder.createDirectory(); }
    ~ScopedDataFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tiskalon-midi-test-" + juce::Uuid().toString(), "", false);
    testsupport::ScopedAppDataFolder scoped { folder };
};

/** A data folder that cannot be created: a path below a regular file. This also
    holds when the tests run as root, where permission bits do not stop writes. */
struct ScopedUnwritableDataFolder
{
    ScopedUnwritableDataFolder() { blocker.replaceWithText ("not a folder"); }
    ~ScopedUnwritableDataFolder() { blocker.deleteFile(); }

    juce::File blocker = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("tiskalon-midi-blocker-" + juce::Uuid().toString(), ".txt", false);
    testsupport::ScopedAppDataFolder scoped { blocker.getChildFile ("sub") };
};

inline std::vector<HitEvent> drainAll (HitQueue& queue)
{
    std::vector<HitEvent> events;
    queue.drain ([&] (const HitEvent& e) { events.push_back (e); });
    return events;
}

inline bool sameEvent (const HitEvent& a, const HitEvent& b)
{
    return a.piece == b.piece && a.velocity == b.velocity && a.note == b.note && a.pedal == b.pedal
           && a.choke == b.choke;
}
} // namespace miditest
