#include "kits/KitSwitcher.h"

#include <cmath>

#include "engine/AudioEngine.h"
#include "kits/KitDiscovery.h"
#include "kits/KitLoader.h"

namespace kits
{
namespace
{
void call (const std::function<void()>& f)
{
    if (f)
        f();
}

void call (const std::function<void (const juce::String&)>& f, const juce::String& text)
{
    if (f)
        f (text);
}
} // namespace

juce::String memoryText (std::size_t bytes)
{
    const double mb = (double) bytes / (1024.0 * 1024.0);
    if (mb >= 10.0)
        return juce::String ((juce::int64) std::llround (mb)) + " MB";
    return juce::String (mb, 1).replace (".", ",") + " MB";
}

KitSwitcher::KitSwitcher (AudioEngine& e) : engine (e)
{
}

bool KitSwitcher::matchEngineRate()
{
    // The engine's rate is the running device's (or the last one's); a kit read at another
    // would play every voice through the interpolation, duller and dearer.
    const double rate = engine.getSampleRate();
    if (currentKit.getFullPathName().isEmpty() || ! needsResampling (engine.getSampleBank(), rate))
        return false;

    auto result = readKitSamples (currentKit, loadWorkers (rate), rate);
    if (! result.succeeded())
        return false; // the folder changed under us: the kit plays on as it is
    engine.swapSampleBank (result.bank);
    return true;
}

bool KitSwitcher::loadKit (const juce::File& folder, const Hooks& hooks)
{
    call (hooks.saveMix);
    call (hooks.closePanels);

    if (folder.getFullPathName().isEmpty())
    {
        SampleBank empty;
        engine.swapSampleBank (empty); // the outgoing kit's samples are freed with `empty`
        currentKit = juce::File();
        call (hooks.setKitLabel, studioDefaultName);
        call (hooks.setStatus, studioDefaultName);
    }
    else
    {
        const auto message = loadKitSamples (folder, engine);
        if (! isLoadSuccess (message))
        {
            call (hooks.setStatus, message);
            call (hooks.refreshList);
            return false;
        }
        // What the kit takes in memory: every variation of every layer is held there.
        call (hooks.setStatus, message + juce::String::fromUTF8 (" \xc2\xb7 ") + memoryText (engine.getSampleBank().memoryBytes()));

        call (hooks.setKitLabel, message);
        currentKit = folder;
        addKitRoot (folder.getParentDirectory());
    }

    call (hooks.loadMix);
    writeLastKit (currentKit);
    call (hooks.refreshList);
    return true;
}

void KitSwitcher::startUp (const Hooks& hooks)
{
    const auto text = readLastKitText();
    call (hooks.refreshList);

    if (text.isNotEmpty() && juce::File::isAbsolutePath (text))
    {
        const juce::File last (text);
        if (last.isDirectory())
            loadKit (last, hooks);
    }
}
} // namespace kits
