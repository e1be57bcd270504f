#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

class AudioEngine;

namespace kits
{
/** A kit's memory for the status line: "0,4 MB", "12,3 MB", "215 MB" (MiB, a decimal comma). */
juce::String memoryText (std::size_t bytes);

/** The playing kit and the steps of changing it and of bringing back the last kit at
    start-up. The play screen owns one and supplies, through hooks, the parts that are
    its own: the mixer file, its tool windows, the kit list and its texts.
    Message thread only. */
class KitSwitcher
{
public:
    struct Hooks
    {
        std::function<void()> saveMix;     // store the outgoing kit's mix
        std::function<void()> closePanels; // drop windows that show the outgoing kit's values
        std::function<void()> loadMix;     // apply the new kit's mix
        std::function<void()> refreshList; // rebuild the kit list and select the current kit
        std::function<void (const juce::String&)> setStatus;
        std::function<void (const juce::String&)> setKitLabel;
    };

    explicit KitSwitcher (AudioEngine& engine);

    /** Makes the folder the playing kit, or the built-in kit for an empty File. A folder
        without usable samples leaves the current kit, its mix and "kit-v41.txt" as they
        are. Returns true when the kit changed. */
    bool loadKit (const juce::File& folder, const Hooks& hooks);

    /** Reads "kit-v41.txt", refreshes the list and reloads the last kit when it names an
        existing folder; otherwise the engine keeps the built-in kit. */
    void startUp (const Hooks& hooks);

    /** The playing kit's folder; empty for the built-in kit. */
    const juce::File& getCurrentKit() const noexcept { return currentKit; }

    /** The key of the current kit's mix: its full path, empty for the built-in kit. */
    juce::String getKitKey() const { return currentKit.getFullPathName(); }

    /** Reads the playing kit again at the rate the engine now runs at, when some of its
        samples are at another; the old samples play until the new ones are read, as in a
        kit change, and the mix stays as it is. The session calls it after every change of
        the audio device. Returns true when the kit was read again. */
    bool matchEngineRate();

private:
    AudioEngine& engine;
    juce::File currentKit;

    JUCE_DECLARE_NON_COPYABLE (KitSwitcher)
};
} // namespace kits
