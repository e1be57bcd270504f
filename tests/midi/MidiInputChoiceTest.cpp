#include "midi/MidiDeviceWatcher.h"
#include "midi/MidiInputChoice.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<const char*> names)
{
    juce::Array<juce::MidiDeviceInfo> list;
    int port = 0;
    for (const auto* n : names)
        list.add ({ n, "20-" + juce::String (port++) });
    return list;
}

juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& list)
{
    juce::StringArray names;
    for (const auto& d : list)
        names.add (d.name);
    return names;
}
} // namespace

TEST (MidiInputChoice, TheChosenDevicesOpenByNameAndTheFirstStandsInWhileTheyAreAway)
{
    struct Case
    {
        std::initializer_list<const char*> available;
        juce::StringArray chosen;
        juce::StringArray opened;
    };
    const Case cases[] = {
        { {}, {}, {} },
        { { "Midi Through", "TD-17" }, {}, { "Midi Through" } },                           // nothing chosen: the first
        { { "Midi Through", "TD-17" }, { "TD-17" }, { "TD-17" } },                         // by name, wherever it is
        { { "Midi Through" }, { "TD-17" }, { "Midi Through" } },                           // away: the first meanwhile
        { { "TD-17", "Pads", "Midi Through" }, { "TD-17", "Pads" }, { "TD-17", "Pads" } }, // several
        { { "A", "B", "C" }, { midiinputs::everyDevice }, { "A", "B", "C" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (namesOf (midiinputs::devicesToOpen (devices (c.available), c.chosen)), c.opened)
            << c.chosen.joinIntoString (",");

    EXPECT_EQ (midiinputs::sourceText ({ "TD-17", "Pads" }, true), "TD-17 + Pads + JACK MIDI");
    EXPECT_EQ (midiinputs::sourceText ({}, true), "JACK MIDI");
    EXPECT_EQ (midiinputs::sourceText ({}, false), "");
}

TEST (MidiDeviceWatcher, ReportsEachChangeOnceAndNothingInBetween)
{
    std::mutex lock;
    auto current = devices ({ "TD-17" });
    MidiDeviceWatcher watcher (
        [&]
        {
            const std::lock_guard<std::mutex> guard (lock);
            return current;
        },
        5);

    const auto waitForChange = [&watcher] (juce::Array<juce::MidiDeviceInfo>& out)
    {
        for (int waited = 0; waited < 5000; waited += 5)
        {
            if (watcher.takeChange (out))
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    };

    juce::Array<juce::MidiDeviceInfo> seen;
    ASSERT_TRUE (waitForChange (seen)); // the first list
    EXPECT_EQ (namesOf (seen), juce::StringArray { "TD-17" });
    juce::Thread::sleep (50);
    EXPECT_FALSE (watcher.takeChange (seen)); // the same devices: nothing to do

    {
        const std::lock_guard<std::mutex> guard (lock);
        current = devices ({ "TD-17", "Pads" });
    }
    ASSERT_TRUE (waitForChange (seen));
    EXPECT_EQ (namesOf (seen), (juce::StringArray { "TD-17", "Pads" }));

    {
        const std::lock_guard<std::mutex> guard (lock);
        current = {};
    }
    ASSERT_TRUE (waitForChange (seen));
    EXPECT_TRUE (seen.isEmpty());
}
