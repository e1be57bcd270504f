// The play page's kit operations: the kit selector, "Cargar kit", "Carpeta kits", and
// loading a kit with its texts. Finding and loading kits are the plain classes in kits/.

#include "ui/PlayPage.h"

#include "engine/SampleChooser.h"

#include "kits/HydrogenKits.h"
#include "kits/KitArchive.h"
#include "kits/KitImport.h"
#include "ui/MicrophonePanel.h"
#include "ui/ToolWindow.h"

void PlayPage::setUpKitControls()
{
    kitRow.loadKitButton.onClick = [this] { chooseKitFolder(); };
    kitRow.kitsFolderButton.onClick = [this] { showKitsFolder(); };
    kitRow.kitSelector.onChange = [this]
    {
        // A Hydrogen kit not imported yet is imported first (the list then names its copy).
        if (const auto item = kitRow.chosenItem(); item && item->hydrogenSource != juce::File()
                                                   && item->folder == item->hydrogenSource)
        {
            juce::String whyNot;
            if (! importAndLoadKit (item->hydrogenSource, whyNot, true))
            {
                statusLine.setText (whyNot, juce::dontSendNotification);
                refreshKitList();
            }
            return;
        }
        if (const auto kit = kitRow.chosenKit())
            loadKit (*kit);
    };
    kitRow.variationsSelector.onChange = [this]
    {
        auto values = session.getVariations();
        values.kit = kitRow.chosenVariations();
        session.setVariations (values);
    };
    inspector.pieceVariations.onChange = [this]
    {
        auto values = session.getVariations();
        values.pieces[(size_t) getSelectedPiece()] = variation::checkedMode (inspector.pieceVariations.getSelectedId() - 2);
        session.setVariations (values);
    };
}

void PlayPage::reloadLastKit()
{
    kitSwitcher.startUp (kitHooks());
    findHydrogenKits();
}

void PlayPage::findHydrogenKits()
{
    // Listing the Hydrogen folders touches the disk (a slow or sleeping one included): a
    // thread of the page's does it and posts what it found; the list is refreshed then.
    // The page's own thread, joined when the page goes, rather than the framework's
    // self-deleting one, which can free its lock while starting it still holds it.
    if (hydrogenSearch.joinable())
        hydrogenSearch.join();
    // The same thread removes what an import killed midway left in the kits folder.
    hydrogenSearch = std::thread ([safeThis = juce::Component::SafePointer<PlayPage> (this), roots = hydrogenkits::kitRoots(),
                                   kitsFolder = kits::standardKitsFolder()]
    {
        kitimport::removeLeftoverScratchFolders (kitsFolder);
        auto found = hydrogenkits::findKits (roots);
        juce::MessageManager::callAsync ([safeThis, found = std::move (found)]() mutable
        {
            if (safeThis != nullptr)
            {
                safeThis->hydrogenKits = std::move (found);
                safeThis->refreshKitList();
            }
        });
    });
}

kits::KitSwitcher::Hooks PlayPage::kitHooks()
{
    kits::KitSwitcher::Hooks hooks;

    hooks.saveMix = [this] { saveMixerSettings(); };
    hooks.loadMix = [this] { loadMixerSettings(); }; // for the new kit's key

    // Windows that show the outgoing kit's values go; they are built afresh when next opened.
    hooks.closePanels = [this]
    {
        cymbalWindow.reset();
        microphoneWindow.reset();
        deleteMixWindows();
    };

    hooks.refreshList = [this] { refreshKitList(); };
    hooks.setStatus = [this] (const juce::String& text) { statusLine.setText (text, juce::dontSendNotification); };
    hooks.setKitLabel = [this] (const juce::String& text)
    { inspector.kitLine.setText (text, juce::dontSendNotification); };
    return hooks;
}

void PlayPage::refreshKitList()
{
    kitRow.show (hydrogenkits::withHydrogenKits (kits::findKitList (kitSwitcher.getCurrentKit()), hydrogenKits),
                 kitSwitcher.getCurrentKit());
}

void PlayPage::loadKit (const juce::File& folder)
{
    kitSwitcher.loadKit (folder, kitHooks());
}

void PlayPage::chooseKitFolder()
{
    // A native chooser picks either folders or files, not both: the kind comes first.
    juce::PopupMenu menu;
    menu.addItem (1, "Carpeta de kit o de kits...");
    menu.addItem (2, "Archivo de kit de Hydrogen (.h2drumkit)...");
    // The microphone table of a DrumGizmo kit imported with one.
    menu.addSeparator();
    menu.addItem (3, juce::String::fromUTF8 ("Micrófonos del kit..."),
                  kitSwitcher.getCurrentKit().getChildFile (drumgizmo::microphoneFileName).existsAsFile());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&kitRow.loadKitButton),
                        [safeThis = juce::Component::SafePointer<PlayPage> (this)] (int result)
                        {
                            if (safeThis == nullptr || result == 0)
                                return;
                            if (result == 3)
                                safeThis->openMicrophones();
                            else
                                safeThis->launchKitChooser (result == 2);
                        });
}

void PlayPage::launchKitChooser (bool archive)
{
    kitRow.kitChooser = archive ? std::make_unique<juce::FileChooser> ("Selecciona un archivo de kit de Hydrogen",
                                                                       juce::File(), "*.h2drumkit", true)
                                : std::make_unique<juce::FileChooser> ("Selecciona un kit o una carpeta de kits",
                                                                       juce::File(), juce::String(), true);

    const auto flags = juce::FileBrowserComponent::openMode
                       | (archive ? juce::FileBrowserComponent::canSelectFiles
                                  : juce::FileBrowserComponent::canSelectDirectories);
    kitRow.kitChooser->launchAsync (
        flags,
        [safeThis = juce::Component::SafePointer<PlayPage> (this)] (const juce::FileChooser& chooser)
        {
            if (safeThis != nullptr)
                safeThis->kitFolderChosen (chooser.getResult());
        });
}

bool PlayPage::importAndLoadKit (const juce::File& source, juce::String& whyNot, bool hydrogenKitOfTheList)
{
    // A kit of hundreds of files takes a while: a worker writes it while a window shows how
    // far it has come, and the page goes on playing the current kit meanwhile.
    if (kitImport != nullptr)
    {
        whyNot = juce::String::fromUTF8 ("Ya hay una importación en curso");
        return false;
    }
    kitImport = std::make_unique<kitimport::BackgroundImport>();
    kitImport->start ([source, destination = kits::standardKitsFolder()] (kitimport::ImportProgress& progress)
                      { return kitimport::importKit (source, destination, &progress); });

    const auto finished = [safeThis = juce::Component::SafePointer<PlayPage> (this), source,
                           hydrogenKitOfTheList] (const kitimport::ImportResult& done)
    {
        // After the panel's timer has returned: closing its window deletes it.
        juce::MessageManager::callAsync ([safeThis, source, hydrogenKitOfTheList, imported = done]
        {
            if (safeThis != nullptr)
                safeThis->kitImportFinished (source, imported, hydrogenKitOfTheList);
        });
    };
    const auto name = source.getFileNameWithoutExtension().isNotEmpty() ? source.getFileNameWithoutExtension() : source.getFullPathName();
    kitImportWindow = std::make_unique<ToolWindow> ("Importar kit", new KitImportProgressPanel (name, *kitImport, finished),
                                                    [this] { kitImport->cancel(); });
    statusLine.setText ("Importando " + name + "...", juce::dontSendNotification);
    return true;
}

void PlayPage::kitImportFinished (const juce::File& source, const kitimport::ImportResult& imported, bool hydrogenKitOfTheList)
{
    kitImportWindow.reset();
    kitImport.reset();
    if (! imported.succeeded())
    {
        statusLine.setText (imported.report.isEmpty() ? juce::String ("No se pudo importar el kit")
                                                      : imported.report[imported.report.size() - 1],
                            juce::dontSendNotification);
        refreshKitList();
        return;
    }
    if (hydrogenKitOfTheList)
        hydrogenkits::rememberImport (source, imported.kitFolder);

    refreshKitList();
    loadKit (imported.kitFolder);
    statusLine.setText ("Kit importado: " + imported.kitFolder.getFileName() + " | " + statusLine.getText(),
                        juce::dontSendNotification);
}

void PlayPage::openMicrophones()
{
    if (microphoneWindow != nullptr && microphoneWindow->isVisible())
    {
        microphoneWindow->toFront (true);
        return;
    }
    const auto folder = kitSwitcher.getCurrentKit();
    auto applied = [safeThis = juce::Component::SafePointer<PlayPage> (this), folder] (const kitimport::ImportResult& result)
    {
        const auto report = result.report.isEmpty() ? juce::String() : result.report[result.report.size() - 1];
        juce::MessageManager::callAsync ([safeThis, folder, report]
        {
            // The kit's new samples swap in as in a kit change; the window stays open
            // through it (a kit change otherwise closes it).
            if (safeThis == nullptr || safeThis->kitSwitcher.getCurrentKit() != folder)
                return;
            auto keep = std::move (safeThis->microphoneWindow);
            safeThis->loadKit (folder);
            safeThis->microphoneWindow = std::move (keep);
            safeThis->statusLine.setText (report + " | " + safeThis->statusLine.getText(), juce::dontSendNotification);
        });
    };
    microphoneWindow = std::make_unique<ToolWindow> (juce::String::fromUTF8 ("Micrófonos: ") + folder.getFileName(),
                                                     new MicrophonePanel (folder, std::move (applied)));
}

void PlayPage::kitFolderChosen (const juce::File& folder)
{
    juce::String whyNot;
    if (kitarchive::isKitArchive (folder) && folder.existsAsFile())
    {
        if (! importAndLoadKit (folder, whyNot))
            statusLine.setText (whyNot, juce::dontSendNotification);
        return;
    }

    const auto chosen = kits::examineChosenFolder (folder);
    switch (chosen.action)
    {
    case kits::ChosenFolder::Action::none:
        break;
    case kits::ChosenFolder::Action::loadKit:
        loadKit (folder);
        break;
    case kits::ChosenFolder::Action::noKits:
        // A Hydrogen drumkit or an SFZ kit is turned into a kit folder of ours in the
        // kits folder, then played like any other kit.
        if (kitimport::holdsForeignKit (folder) && importAndLoadKit (folder, whyNot))
            break;
        statusLine.setText (chosen.status, juce::dontSendNotification);
        break;
    case kits::ChosenFolder::Action::kitsFound:
        refreshKitList();
        statusLine.setText (chosen.status, juce::dontSendNotification);
        break;
    }
}

void PlayPage::showKitsFolder()
{
    const auto folder = kits::standardKitsFolder();
    folder.createDirectory();
    folder.revealToUser();
    refreshKitList();
    findHydrogenKits();
}
