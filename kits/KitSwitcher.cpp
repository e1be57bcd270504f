#include "kits/KitSwitcher.h"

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

KitSwitcher::KitSwitcher (AudioEngine& e) : engine (e) {}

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
        call (hooks.setStatus, message);
        if (! isLoadSuccess (message))
        {
            call (hooks.refreshList);
            return false;
        }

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
