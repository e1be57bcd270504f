#include "core/SettingsWriter.h"
#include "engine/AudioEngine.h"
#include "kits/KitDiscovery.h"
#include "settings/VariationSettings.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "tests/kits/KitFixtures.h"
#include "tests/kits/TarFixtures.h"
#include "ui/PlayPage.h"

#include <gtest/gtest.h>

using namespace kitfixtures;

namespace
{
juce::File makeKit (const juce::File& folder)
{
    writeHit (folder.getChildFile ("snare/hard/01.wav"));
    writeHit (folder.getChildFile ("snare/soft/01.wav"), 2400);
    writeHit (folder.getChildFile ("kick/medium/01.wav"), 9600);
    return folder;
}

juce::String selectedText (juce::ComboBox& c)
{
    return c.getItemText (c.indexOfItemId (c.getSelectedId()));
}

bool listsItem (juce::ComboBox& c, const juce::String& text)
{
    for (int i = 0; i < c.getNumItems(); ++i)
        if (c.getItemText (i) == text)
            return true;
    return false;
}
} // namespace

TEST (PlayPageKits, StartsWithStudioDefaultWhenNoKitWasLoaded)
{
    ScopedAppData data;
    PlayPage playPage;
    EXPECT_EQ (playPage.getSession().getKitSwitcher().getCurrentKit(), juce::File());
    EXPECT_EQ (playPage.getKitSelector().getSelectedId(), 1);
    EXPECT_EQ (playPage.getKitSelector().getItemText (0), "Studio Default");
    EXPECT_EQ (playPage.getKitLine().getText(), "Studio Default");
}

TEST (PlayPageKits, LoadedKitIsRememberedAndComesBackAfterARestart)
{
    ScopedAppData data;
    TempFolder t;
    const auto kit = makeKit (t / "Library/Rock");

    {
        PlayPage playPage;
        playPage.loadKit (kit);
        EXPECT_TRUE (playPage.getStatusLine().getText().startsWith (juce::String::fromUTF8 ("3 samples cargados \xc2\xb7 ")));
        EXPECT_EQ (playPage.getKitLine().getText(), "3 samples cargados");
        EXPECT_EQ (selectedText (playPage.getKitSelector()), "Rock");

        // A folder with nothing usable: the message, and the kit keeps playing.
        (t / "Broken/kick/hard/x.wav").replaceWithText ("not audio");
        playPage.loadKit (t / "Broken");
        EXPECT_EQ (playPage.getStatusLine().getText(), "No se encontraron WAV compatibles");
        EXPECT_EQ (playPage.getKitLine().getText(), "3 samples cargados");
        EXPECT_EQ (playPage.getSession().getKitSwitcher().getCurrentKit(), kit);
        EXPECT_EQ (selectedText (playPage.getKitSelector()), "Rock");
    }

    EXPECT_EQ (data.file ("kit-v41.txt").loadFileAsString(), kit.getFullPathName());
    const auto roots = kits::readKitRoots();
    ASSERT_EQ (roots.size(), 1u);
    EXPECT_TRUE (kits::samePath (roots[0], t / "Library"));

    PlayPage restarted;
    EXPECT_EQ (restarted.getSession().getKitSwitcher().getCurrentKit(), kit);
    EXPECT_TRUE (restarted.getStatusLine().getText().startsWith (juce::String::fromUTF8 ("3 samples cargados \xc2\xb7 ")));
    EXPECT_EQ (selectedText (restarted.getKitSelector()), "Rock");
}

TEST (PlayPageKits, AVanishedLastKitStartsStudioDefault)
{
    ScopedAppData data;
    TempFolder t;
    const auto kit = makeKit (t / "Gone");
    kits::writeLastKit (kit);
    kit.deleteRecursively();

    PlayPage playPage;
    EXPECT_EQ (playPage.getSession().getKitSwitcher().getCurrentKit(), juce::File());
    EXPECT_EQ (playPage.getKitSelector().getSelectedId(), 1);
    EXPECT_FALSE (listsItem (playPage.getKitSelector(), "Gone"));
}

TEST (PlayPageKits, ChoosingAFolderOfKitsListsThemWithoutLoading)
{
    ScopedAppData data;
    TempFolder t;
    for (auto* name : { "Jazz", "Metal", "Pop" })
        makeKit (t.get().getChildFile ("Many").getChildFile (name));
    (t / "Nothing").createDirectory();

    PlayPage playPage;
    playPage.kitFolderChosen (t / "Nothing");
    EXPECT_EQ (playPage.getStatusLine().getText(), "Sin kits WAV compatibles en esa carpeta");

    playPage.kitFolderChosen (t / "Many");
    EXPECT_EQ (playPage.getStatusLine().getText(), "3 kits encontrados. Selecciona uno.");
    EXPECT_EQ (playPage.getSession().getKitSwitcher().getCurrentKit(), juce::File());
    EXPECT_EQ (playPage.getKitSelector().getSelectedId(), 1);
    for (auto* name : { "Jazz", "Metal", "Pop" })
        EXPECT_TRUE (listsItem (playPage.getKitSelector(), name)) << name;
    EXPECT_TRUE (kits::samePath (kits::readKitRoots().at (0), t / "Many"));

    // Choosing one in the selector loads it; id 1 goes back to the built-in kit.
    auto& selector = playPage.getKitSelector();
    for (int i = 0; i < selector.getNumItems(); ++i)
        if (selector.getItemText (i) == "Metal")
            selector.setSelectedId (selector.getItemId (i), juce::sendNotificationSync);
    EXPECT_TRUE (kits::samePath (playPage.getSession().getKitSwitcher().getCurrentKit(), t / "Many/Metal"));
    EXPECT_TRUE (playPage.getStatusLine().getText().startsWith (juce::String::fromUTF8 ("3 samples cargados \xc2\xb7 ")));
    EXPECT_EQ (selectedText (selector), "Metal");

    selector.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (playPage.getSession().getKitSwitcher().getCurrentKit(), juce::File());
    EXPECT_EQ (playPage.getStatusLine().getText(), "Studio Default");
    EXPECT_EQ (playPage.getKitLine().getText(), "Studio Default");
    EXPECT_EQ (data.file ("kit-v41.txt").getSize(), 0);

    // Picking a kit folder itself loads it.
    playPage.kitFolderChosen (t / "Many/Pop");
    EXPECT_EQ (selectedText (selector), "Pop");
}

TEST (PlayPageKits, EachKitKeepsItsOwnMix)
{
    ScopedAppData data;
    TempFolder t;
    const auto kit = makeKit (t / "Mine");

    PlayPage playPage;
    auto& snareGain = EngineTestAccess (playPage.getSession().getEngine()).channels[6].gain;
    auto& mix = playPage.getSession().getMix();
    mix.set (6, strip::gain, 0.25f); // the built-in kit's mix
    playPage.loadKit (kit);
    EXPECT_FLOAT_EQ (snareGain.load(), 1.0f); // a kit without a stored mix starts from the defaults
    EXPECT_EQ (playPage.getSession().getKitKey(), kit.getFullPathName());

    mix.set (6, strip::gain, 0.5f);
    playPage.loadKit ({});
    EXPECT_FLOAT_EQ (snareGain.load(), 0.25f);
    playPage.loadKit (kit);
    EXPECT_FLOAT_EQ (snareGain.load(), 0.5f);

    // A failed load keeps the kit and its mix.
    (t / "Broken/kick/hard").createDirectory();
    mix.set (6, strip::gain, 0.75f);
    playPage.loadKit (t / "Broken");
    EXPECT_EQ (playPage.getSession().getKitKey(), kit.getFullPathName());
    EXPECT_FLOAT_EQ (snareGain.load(), 0.75f);
}

TEST (PlayPageKits, ChoosingAnSfzKitImportsItIntoTheKitsFolderAndPlaysIt)
{
    kitfixtures::ScopedAppData data;
    kitfixtures::TempFolder source;
    using kitfixtures::hit;
    const auto sfz = source.get().getChildFile ("Mi kit SFZ");
    sfz.createDirectory();
    ASSERT_TRUE (kitfixtures::writeWav (sfz.getChildFile ("kick.wav"), { hit (2400, 0.6f) }, 48000.0));
    ASSERT_TRUE (kitfixtures::writeWav (sfz.getChildFile ("snare.wav"), { hit (2400, 0.5f) }, 48000.0));
    ASSERT_TRUE (sfz.getChildFile ("kit.sfz").replaceWithText ("<region> key=36 sample=kick.wav\n"
                                                               "<region> key=38 sample=snare.wav\n"));
    PlayPage playPage;
    playPage.kitFolderChosen (sfz);
    // The import runs on a worker; the page plays on meanwhile.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! playPage.isImportingKit(); }, 20000));

    // The imported kit sits in the kits folder, is listed and is the playing kit.
    const auto current = playPage.getSession().getKitSwitcher().getCurrentKit();
    EXPECT_TRUE (current.isAChildOf (kits::standardKitsFolder())) << current.getFullPathName();
    EXPECT_TRUE (playPage.getStatusLine().getText().startsWith ("Kit importado: ")) << playPage.getStatusLine().getText();
    bool listed = false;
    for (int i = 0; i < playPage.getKitSelector().getNumItems(); ++i)
        listed = listed || playPage.getKitSelector().getItemText (i).contains (current.getFileName());
    EXPECT_TRUE (listed);

    // A folder with neither our layout nor a foreign kit still says so.
    kitfixtures::TempFolder empty;
    playPage.kitFolderChosen (empty.get());
    EXPECT_EQ (playPage.getStatusLine().getText(), "Sin kits WAV compatibles en esa carpeta");
}

TEST (PlayPageKits, ChoosingAHydrogenKitArchiveImportsItAndPlaysItOrSaysWhyNot)
{
    kitfixtures::ScopedAppData data;
    kitfixtures::TempFolder source;
    using kitfixtures::hit;
    const auto kit = source.get().getChildFile ("Bajada");
    ASSERT_TRUE (kitfixtures::writeWav (kit.getChildFile ("kick.wav"), { hit (2400, 0.6f) }, 48000.0));
    ASSERT_TRUE (kit.getChildFile ("drumkit.xml")
                     .replaceWithText ("<drumkit_info><name>Bajada</name><instrumentList><instrument><id>0</id>"
                                       "<name>Kick</name><layer><filename>kick.wav</filename></layer></instrument>"
                                       "</instrumentList></drumkit_info>"));
    const auto packed = tarfixtures::tarGz (tarfixtures::entriesOfFolder (kit));
    const auto archive = source.get().getChildFile ("Bajada.h2drumkit");
    ASSERT_TRUE (archive.replaceWithData (packed.getData(), packed.getSize()));

    PlayPage playPage;
    playPage.kitFolderChosen (archive);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! playPage.isImportingKit(); }, 20000));
    const auto current = playPage.getSession().getKitSwitcher().getCurrentKit();
    EXPECT_EQ (current.getFileName(), "Bajada");
    EXPECT_TRUE (current.isAChildOf (kits::standardKitsFolder())) << current.getFullPathName();
    EXPECT_TRUE (playPage.getStatusLine().getText().startsWith ("Kit importado: Bajada")) << playPage.getStatusLine().getText();

    // A refused archive says why on the status line and changes nothing else.
    const auto bad = tarfixtures::tarGz ({ { "Malo/../../fuera.wav", '0', juce::MemoryBlock ("x", 1), {} } });
    const auto badArchive = source.get().getChildFile ("Malo.h2drumkit");
    ASSERT_TRUE (badArchive.replaceWithData (bad.getData(), bad.getSize()));
    playPage.kitFolderChosen (badArchive);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! playPage.isImportingKit(); }, 20000));
    EXPECT_TRUE (playPage.getStatusLine().getText().startsWith ("Archivo de kit rechazado: Ruta no permitida"))
        << playPage.getStatusLine().getText();
    EXPECT_EQ (playPage.getSession().getKitSwitcher().getCurrentKit(), current);
}

TEST (PlayPageKits, EachKitKeepsItsOwnVariations)
{
    ScopedAppData data;
    TempFolder t;
    const auto a = makeKit (t / "A"), b = makeKit (t / "B");

    PlayPage playPage;
    auto& choice = playPage.getVariationsSelector();
    auto& control = playPage.getSession().getEngineControl();
    playPage.loadKit (a);
    EXPECT_EQ (selectedText (choice), "Aleatorio sin repetir"); // nothing stored: the default
    EXPECT_EQ (control.getVariationMode (piece::snare), -1);

    choice.setSelectedId ((int) variation::Mode::alternate + 1, juce::sendNotificationSync);
    EXPECT_EQ (control.getVariationMode (piece::snare), (int) variation::Mode::alternate);

    playPage.loadKit (b);
    EXPECT_EQ (selectedText (choice), "Aleatorio sin repetir");
    EXPECT_EQ (control.getVariationMode (piece::kick), -1);

    playPage.loadKit (a);
    EXPECT_EQ (selectedText (choice), "Alternar");
    EXPECT_EQ (control.getVariationMode (piece::kick), (int) variation::Mode::alternate);

    // A piece's own choice, in the inspector, wins over the kit's for that piece alone.
    playPage.getPieceSelector().setSelectedId (piece::snare + 1, juce::sendNotificationSync);
    auto& own = playPage.getPieceVariationsSelector();
    EXPECT_EQ (selectedText (own), "Como el kit");
    own.setSelectedId ((int) variation::Mode::firstOnly + 2, juce::sendNotificationSync);
    EXPECT_EQ (control.getVariationMode (piece::snare), (int) variation::Mode::firstOnly);
    EXPECT_EQ (control.getVariationMode (piece::kick), (int) variation::Mode::alternate);
    playPage.getPieceSelector().setSelectedId (piece::kick + 1, juce::sendNotificationSync);
    EXPECT_EQ (selectedText (own), "Como el kit");
    playPage.getPieceSelector().setSelectedId (piece::snare + 1, juce::sendNotificationSync);
    EXPECT_EQ (selectedText (own), "Solo la primera");
    settingswriter::flush();
    EXPECT_EQ (variationsettings::load (data.file (variationsettings::fileName), a.getFullPathName()).kit,
               (int) variation::Mode::alternate);
}
