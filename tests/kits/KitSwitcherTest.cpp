#include "engine/AudioEngine.h"
#include "kits/KitDiscovery.h"
#include "kits/KitLoader.h"
#include "kits/KitSwitcher.h"
#include "support/EngineTestAccess.h"
#include "tests/kits/KitFixtures.h"

#include <gtest/gtest.h>

using namespace kitfixtures;

namespace
{
/** Records the order in which the switcher calls the play screen's parts. */
struct Recorder
{
    std::vector<juce::String> calls;
    juce::String status, label;

    kits::KitSwitcher::Hooks hooks()
    {
        kits::KitSwitcher::Hooks h;
        h.saveMix = [this] { calls.push_back ("saveMix"); };
        h.closePanels = [this] { calls.push_back ("closePanels"); };
        h.loadMix = [this] { calls.push_back ("loadMix"); };
        h.refreshList = [this] { calls.push_back ("refreshList"); };
        h.setStatus = [this] (const juce::String& s)
        {
            calls.push_back ("status");
            status = s;
        };
        h.setKitLabel = [this] (const juce::String& s)
        {
            calls.push_back ("label");
            label = s;
        };
        return h;
    }
};

/** Plays one hit through the engine and returns the piece's lastLayer. */
int layerPlayedFor (AudioEngine& engine, int piece, int velocity)
{
    HitEvent e;
    e.piece = piece;
    e.velocity = velocity;
    e.note = 38;
    EngineTestAccess (engine).hitQueue.push (e);

    std::vector<float> l (256), r (256);
    float* out[] = { l.data(), r.data() };
    engine.renderBlock (out, 2, 256);
    return EngineTestAccess (engine).lastLayer[(size_t) piece].load();
}

/** A kit with hard snare samples and a single soft kick sample. */
juce::File makeSmallKit (const juce::File& folder)
{
    writeHit (folder.getChildFile ("snare/hard/01.wav"), 4800);
    writeHit (folder.getChildFile ("snare/hard/02.wav"), 4800, 48000.0, 0.25f);
    writeHit (folder.getChildFile ("kick/soft/01.wav"), 9600, 44100.0);
    return folder;
}
} // namespace

TEST (KitLoading, PlaysSamplesForTheKitsPiecesAndSyntheticSoundsForTheRest)
{
    TempFolder t;
    const auto kit = makeSmallKit (t / "Small");

    AudioEngine engine;
    engine.prepareToRender (48000.0, 256);
    EXPECT_EQ (kits::loadKitSamples (kit, engine), "3 samples cargados");
    EXPECT_EQ (engine.getSampleBank().totalSamples(), 3);

    EXPECT_EQ (layerPlayedFor (engine, 6, 127), layer::hard); // snare: its hard sample
    EXPECT_EQ (layerPlayedFor (engine, 6, 10), layer::hard);  // the nearest layer that has one
    EXPECT_EQ (layerPlayedFor (engine, 8, 127), layer::soft); // kick: only soft, whatever the velocity
    EXPECT_EQ (layerPlayedFor (engine, 4, 100), -2);          // tom1: synthetic
    EXPECT_EQ (layerPlayedFor (engine, 3, 100), -2);          // ride: synthetic
}

TEST (KitLoading, AFolderWithNothingUsableKeepsThePlayingKit)
{
    TempFolder t;
    const auto kit = makeSmallKit (t / "Small");
    (t / "Broken/snare/hard/01.wav").replaceWithText ("not audio");

    AudioEngine engine;
    engine.prepareToRender (48000.0, 256);
    ASSERT_TRUE (kits::isLoadSuccess (kits::loadKitSamples (kit, engine)));
    EXPECT_EQ (kits::loadKitSamples (t / "Broken", engine), "No se encontraron WAV compatibles");
    EXPECT_EQ (engine.getSampleBank().totalSamples(), 3);
    EXPECT_EQ (layerPlayedFor (engine, 6, 127), layer::hard);
}

TEST (KitSwitcher, LoadRemembersTheKitAndItsRootAndRestartReloadsIt)
{
    ScopedAppData data;
    TempFolder t;
    const auto kit = makeSmallKit (t / "Kits/Rock");

    {
        AudioEngine engine;
        kits::KitSwitcher switcher (engine);
        Recorder rec;
        switcher.startUp (rec.hooks()); // nothing saved yet: the built-in kit
        EXPECT_EQ (rec.calls, (std::vector<juce::String> { "refreshList" }));
        EXPECT_EQ (switcher.getCurrentKit(), juce::File());

        rec.calls.clear();
        EXPECT_TRUE (switcher.loadKit (kit, rec.hooks()));
        EXPECT_EQ (rec.calls, (std::vector<juce::String> { "saveMix", "closePanels", "status", "label", "loadMix",
                                                           "refreshList" }));
        // The status line tells what the kit takes in memory too.
        EXPECT_EQ (rec.status, juce::String::fromUTF8 ("3 samples cargados \xc2\xb7 ")
                                   + kits::memoryText (engine.getSampleBank().memoryBytes()));
        EXPECT_EQ (rec.label, "3 samples cargados");
        EXPECT_EQ (switcher.getKitKey(), kit.getFullPathName());
        EXPECT_EQ (data.file ("kit-v41.txt").loadFileAsString(), kit.getFullPathName());
        ASSERT_EQ (kits::readKitRoots().size(), 1u);
        EXPECT_TRUE (kits::samePath (kits::readKitRoots()[0], t / "Kits"));
    }

    // A restart: a new engine and switcher reload the kit named in "kit-v41.txt".
    AudioEngine engine;
    kits::KitSwitcher switcher (engine);
    Recorder rec;
    switcher.startUp (rec.hooks());
    EXPECT_EQ (switcher.getCurrentKit(), kit);
    EXPECT_EQ (engine.getSampleBank().totalSamples(), 3);
    EXPECT_EQ (rec.label, "3 samples cargados");
    auto list = kits::findKitList (switcher.getCurrentKit());
    EXPECT_EQ (kits::comboIdForKit (list, kit), 2);
}

TEST (KitSwitcher, AFailedLoadChangesNothingButTheStatus)
{
    ScopedAppData data;
    TempFolder t;
    const auto kit = makeSmallKit (t / "Good");
    (t / "Bad/kick/hard").createDirectory();

    AudioEngine engine;
    kits::KitSwitcher switcher (engine);
    Recorder rec;
    ASSERT_TRUE (switcher.loadKit (kit, rec.hooks()));

    rec.calls.clear();
    EXPECT_FALSE (switcher.loadKit (t / "Bad", rec.hooks()));
    EXPECT_EQ (rec.calls, (std::vector<juce::String> { "saveMix", "closePanels", "status", "refreshList" }));
    EXPECT_EQ (rec.status, "No se encontraron WAV compatibles");
    EXPECT_EQ (rec.label, "3 samples cargados");
    EXPECT_EQ (switcher.getCurrentKit(), kit);
    EXPECT_EQ (engine.getSampleBank().totalSamples(), 3);
    EXPECT_EQ (data.file ("kit-v41.txt").loadFileAsString(), kit.getFullPathName());
}

TEST (KitSwitcher, StudioDefaultEmptiesTheBankAndTheLastKitFile)
{
    ScopedAppData data;
    TempFolder t;
    const auto kit = makeSmallKit (t / "Good");

    AudioEngine engine;
    engine.prepareToRender (48000.0, 256);
    kits::KitSwitcher switcher (engine);
    Recorder rec;
    ASSERT_TRUE (switcher.loadKit (kit, rec.hooks()));
    ASSERT_TRUE (switcher.loadKit ({}, rec.hooks()));

    EXPECT_EQ (rec.status, "Studio Default");
    EXPECT_EQ (rec.label, "Studio Default");
    EXPECT_EQ (switcher.getKitKey(), "");
    EXPECT_EQ (engine.getSampleBank().totalSamples(), 0);
    EXPECT_TRUE (data.file ("kit-v41.txt").existsAsFile());
    EXPECT_EQ (data.file ("kit-v41.txt").getSize(), 0);
    EXPECT_EQ (layerPlayedFor (engine, 6, 127), -2);

    // The vanished last kit at start-up: the built-in kit stays.
    kits::writeLastKit (kit);
    kit.deleteRecursively();
    AudioEngine engine2;
    kits::KitSwitcher restarted (engine2);
    Recorder rec2;
    restarted.startUp (rec2.hooks());
    EXPECT_EQ (restarted.getCurrentKit(), juce::File());
    EXPECT_EQ (rec2.calls, (std::vector<juce::String> { "refreshList" }));
}

TEST (KitSwitcher, MemoryIsShownInMegabytesWithADecimalComma)
{
    const struct
    {
        std::size_t bytes;
        const char* text;
    } cases[] = { { 0, "0,0 MB" }, { 400 * 1024, "0,4 MB" }, { 12 * 1048576 + 300000, "12 MB" }, { 215 * 1048576, "215 MB" } };
    for (auto c : cases)
        EXPECT_EQ (kits::memoryText (c.bytes), c.text);
}
