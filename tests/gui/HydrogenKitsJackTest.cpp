/*
 * Runs a play page against a real audio device and checks that a kit installed system-wide can be
 * listed, imported and heard. The test skips unless both the kit and a JACK server are present,
 * then writes the device settings before it builds the page. It selects entries through the kit
 * selector and follows the result in the kit switcher, the status line and the engine's peak
 * level.
 */
#include "../settings/SettingsTestSupport.h"
#include "engine/AudioEngine.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "support/TestJack.h"

#include "kits/HydrogenKits.h"
#include "kits/KitDiscovery.h"
#include "ui/PlayPage.h"

#include <gtest/gtest.h>

namespace
{
// Returns 0 when no item has the text; a combo box reserves that id for "nothing selected", so it
// can't be a real entry's.
int comboIdOf (juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == text)
            return box.getItemId (i);
    return 0;
}

float peakOfATestHit (PlayPage& page, int piece)
{
    auto& engine = page.getSession().getEngine();
    // Cleared before the hit is posted, otherwise the peak of an earlier sound would end the wait
    // at once.
    EngineTestAccess (engine).outputPeakHold = 0.0f;
    // Piece and strength share one number: piece 2 gives 2 * 128 + 127 = 383.
    EngineTestAccess (engine).testHit = piece * 128 + 127;
    // A timeout isn't reported here; the low peak returned makes the caller's check fail.
    testsupport::pumpUntil ([&] { return EngineTestAccess (engine).outputPeakHold.load() > 0.01f; }, 3000);
    return EngineTestAccess (engine).outputPeakHold.load();
}
} // namespace

// With Debian's hydrogen-drumkits installed, a first start lists its kits; choosing one
// imports it into the kits folder and plays it on the device, a second choice plays the copy.
TEST (HydrogenKitsJack, AFirstStartListsTheInstalledKitsAndChoosingOnePlaysIt)
{
    const juce::File system ("/usr/share/hydrogen/data/drumkits");
    if (! system.getChildFile ("HardElectro1/drumkit.xml").existsAsFile())
        GTEST_SKIP() << "needs Debian's hydrogen-drumkits";
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    settingstest::TempDataFolder data; // a first start: no settings, no kits of ours
    auto state = testjack::deviceSetup (output);
    ASSERT_TRUE (state.writeTo (data.file (appdata::audioFile)));

    PlayPage page;
    auto& selector = page.getKitSelector();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! page.getHydrogenKits().empty(); }, 10000));
    const auto label = juce::String ("HardElectro1") + hydrogenkits::labelSuffix;
    const int id = comboIdOf (selector, label);
    ASSERT_NE (id, 0) << "not listed";
    EXPECT_NE (comboIdOf (selector, juce::String ("BJA_Pacific") + hydrogenkits::labelSuffix), 0);
    EXPECT_EQ (page.getSession().getKitSwitcher().getCurrentKit(), juce::File()); // nothing was loaded by listing

    // The synchronous notification runs the change handlers before the wait starts; a queued one
    // could let the wait end before any import had begun.
    selector.setSelectedId (id, juce::sendNotificationSync);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! page.isImportingKit(); }, 60000));
    const auto copy = page.getSession().getKitSwitcher().getCurrentKit();
    EXPECT_TRUE (copy.isAChildOf (kits::standardKitsFolder())) << copy.getFullPathName();
    EXPECT_TRUE (page.getStatusLine().getText().startsWith ("Kit importado: HardElectro1")) << page.getStatusLine().getText();
    EXPECT_TRUE (page.getStatusLine().getText().contains ("samples cargados")) << page.getStatusLine().getText();
    EXPECT_EQ (selector.getText(), label); // the entry now stands for the copy
    EXPECT_GT (peakOfATestHit (page, piece::snare), 0.01f);

    // Later choices play the copy without importing again.
    selector.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (page.getSession().getKitSwitcher().getCurrentKit(), juce::File());
    // Looked up again by label, so the test doesn't rely on the entry keeping its id after the
    // import.
    selector.setSelectedId (comboIdOf (selector, label), juce::sendNotificationSync);
    EXPECT_EQ (page.getSession().getKitSwitcher().getCurrentKit(), copy);
    EXPECT_FALSE (page.getStatusLine().getText().startsWith ("Kit importado")) << page.getStatusLine().getText();
    EXPECT_EQ (kits::standardKitsFolder().getNumberOfChildFiles (juce::File::findDirectories, "*"), 1);
    EXPECT_GT (peakOfATestHit (page, piece::snare), 0.01f);
}
