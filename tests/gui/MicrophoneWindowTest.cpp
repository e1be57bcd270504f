#include "app/App.h"
#include "app/FitContent.h"
#include "kits/DrumGizmoImport.h"
#include "kits/KitDiscovery.h"
#include "support/MessagePump.h"
#include "tests/kits/KitFixtures.h"
#include "theme/Theme.h"
#include "ui/MicrophonePanel.h"
#include "ui/PlayPage.h"
#include "WindowInput.h"

#include <gtest/gtest.h>

namespace
{
const juce::StringArray micWindowChannels { "KDrumIn", "KDrumOut", "SnareTop", "SnareBottom", "Hihat", "Tom1", "Tom2",
                                            "FTom",    "Ride",     "OHL",      "OHR",         "AmbL",  "AmbR" };

/** A DrumGizmo kit of thirteen microphones: kick, snare and hi-hat, six samples each, every
    sample one thirteen-channel file with the hit on its own microphone and the overheads. */
juce::File writeMicWindowKit (const juce::File& folder)
{
    struct Inst
    {
        const char* name;
        int note, own;
    };
    juce::String instruments, midimap = "<midimap>";
    for (const Inst inst : { Inst { "Kick", 36, 0 }, Inst { "Snare", 38, 2 }, Inst { "Hihat", 42, 4 } })
    {
        juce::String samples;
        for (int k = 0; k < 6; ++k)
        {
            std::vector<std::vector<float>> channels ((size_t) micWindowChannels.size(), std::vector<float> (1200));
            channels[(size_t) inst.own] = kitfixtures::hit (1200, 0.1f + 0.1f * (float) k);
            channels[9] = channels[10] = kitfixtures::hit (1200, 0.05f);
            const auto file = juce::String ("samples/") + inst.name + juce::String (k) + ".wav";
            EXPECT_TRUE (kitfixtures::writeWav (folder.getChildFile (file), channels, 48000.0, 32));
            samples << "<sample name=\"s" << k << "\" power=\"" << (k + 1) << "\">";
            for (int c = 0; c < micWindowChannels.size(); ++c)
                samples << "<audiofile channel=\"" << micWindowChannels[c] << "\" file=\"" << file
                        << "\" filechannel=\"" << (c + 1) << "\"/>";
            samples << "</sample>";
        }
        folder.getChildFile (juce::String (inst.name) + ".xml")
            .replaceWithText ("<instrument version=\"2.0\" name=\"" + juce::String (inst.name) + "\"><samples>" + samples
                              + "</samples></instrument>");
        instruments << "<instrument name=\"" << inst.name << "\" file=\"" << inst.name << ".xml\"/>";
        midimap << "<map note=\"" << inst.note << "\" instr=\"" << inst.name << "\"/>";
    }
    juce::String channels;
    for (auto& c : micWindowChannels)
        channels << "<channel name=\"" << c << "\"/>";
    folder.getChildFile ("drumkit.xml")
        .replaceWithText ("<drumkit version=\"2.0\" name=\"Trece micros\"><channels>" + channels + "</channels><instruments>"
                          + instruments + "</instruments></drumkit>");
    folder.getChildFile ("midimap.xml").replaceWithText (midimap + "</midimap>");
    return folder;
}

juce::DocumentWindow* windowTitled (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i)); w != nullptr && w->getName() == title)
            return w;
    return nullptr;
}

template <typename T> std::vector<T*> childrenOf (juce::Component& c)
{
    std::vector<T*> found;
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            found.push_back (t);
        const auto deeper = childrenOf<T> (*child);
        found.insert (found.end(), deeper.begin(), deeper.end());
    }
    return found;
}

juce::TextButton* buttonNamed (juce::Component& c, const juce::String& text)
{
    for (auto* b : childrenOf<juce::TextButton> (c))
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}
} // namespace

// A DrumGizmo kit chosen in "Cargar kit" imports on a worker behind a progress window; its
// "Micrófonos" window lists the thirteen microphones with the import's gains and pans, and
// "Aplicar" mixes the kit again and swaps it in, the window staying open. Shown over the
// main window at three sizes.
TEST (MicrophoneWindow, ImportShowsProgressAndTheTableMixesTheKitAgain)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";
    kitfixtures::ScopedAppData data;
    kitfixtures::TempFolder source;
    const auto dg = writeMicWindowKit (source.get().getChildFile ("Trece"));

    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        App::Window window;
        window.setResizeLimits (200, 200, 16384, 16384);
        window.setVisible (true);
        auto* content = dynamic_cast<tiskalon_window::FitContent*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        auto& page = content->getTabs().getPlayPage();

        page.kitFolderChosen (dg);
        EXPECT_TRUE (page.isImportingKit());
        auto* importWindow = windowTitled ("Importar kit"); // until the worker is done
        ASSERT_NE (importWindow, nullptr);
        windowinput::saveScreenshot (*importWindow->getContentComponent(), "kit-import-progress.png",
                                     juce::Colours::black);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! page.isImportingKit(); }, 30000));
        EXPECT_EQ (windowTitled ("Importar kit"), nullptr);
        const auto kit = page.getSession().getKitSwitcher().getCurrentKit();
        ASSERT_TRUE (kit.isAChildOf (kits::standardKitsFolder())) << page.getStatusLine().getText();
        EXPECT_TRUE (page.getStatusLine().getText().startsWith ("Kit importado: ")) << page.getStatusLine().getText();

        page.openMicrophones();
        auto* micWindow = windowTitled (juce::String::fromUTF8 ("Micrófonos: ") + kit.getFileName());
        ASSERT_NE (micWindow, nullptr);
        auto* panel = dynamic_cast<MicrophonePanel*> (micWindow->getContentComponent());
        ASSERT_NE (panel, nullptr);
        ASSERT_EQ (panel->getEditor().size(), micWindowChannels.size());
        EXPECT_LT (panel->getEditor()[9].pan, -0.5f); // OHL
        EXPECT_GT (panel->getEditor()[12].pan, 0.5f); // AmbR
        const auto sliders = childrenOf<juce::Slider> (*panel);
        ASSERT_EQ ((int) sliders.size(), 2 * micWindowChannels.size());
        EXPECT_NEAR (sliders[2 * 11]->getValue(), -6.0, 0.1); // the room at -6 dB
        auto* apply = buttonNamed (*panel, "Aplicar");
        ASSERT_NE (apply, nullptr);
        EXPECT_TRUE (apply->isEnabled());

        struct Size
        {
            int width, height;
        };
        for (const auto size : { Size { 1120, 670 }, Size { 1360, 780 }, Size { 1003, 733 } })
        {
            ASSERT_TRUE (windowinput::resizeWindow (window, size.width, size.height));
            testsupport::pumpMessages (150);
            auto image = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
            {
                juce::Graphics g (image);
                const auto tool = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
                g.drawImageAt (tool, (image.getWidth() - tool.getWidth()) / 2, (image.getHeight() - tool.getHeight()) / 2);
            }
            windowinput::keepScreenshot (image, "microphones-" + juce::String (size.width) + "x" + juce::String (size.height) + ".png");
        }

        // The kick's microphones out, then applied: the kit is mixed again and plays anew.
        const auto sampleFile = kit.getChildFile ("kick/hard/006.wav");
        juce::MemoryBlock before, after;
        ASSERT_TRUE (sampleFile.loadFileAsData (before));
        sliders[0]->setValue (-60.0, juce::sendNotificationSync);
        sliders[2]->setValue (-60.0, juce::sendNotificationSync);
        EXPECT_TRUE (panel->getEditor().isChanged());
        apply->triggerClick();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.getStatusLine().getText().startsWith ("Kit mezclado de nuevo"); }, 30000))
            << page.getStatusLine().getText();
        EXPECT_EQ (page.getSession().getKitSwitcher().getCurrentKit(), kit);
        EXPECT_EQ (windowTitled (juce::String::fromUTF8 ("Micrófonos: ") + kit.getFileName()), micWindow); // still open
        EXPECT_FALSE (panel->getEditor().isChanged());
        ASSERT_TRUE (sampleFile.loadFileAsData (after));
        EXPECT_NE (before, after); // the kick's own microphone gone from it
        const auto stored = drumgizmo::readMicrophoneTable (kit);
        ASSERT_TRUE (stored);
        EXPECT_EQ (stored->microphones[0].gain, 0.0f);
        windowinput::saveScreenshot (*panel, "microphones-applied.png", juce::Colours::black);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
