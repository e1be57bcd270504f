// The play page's takes: "Grabar" and its red mark, the "Tomas" window, and the
// controller's hooks into the page.

#include "ui/PlayPage.h"

#include "engine/SongFolder.h"
#include "practice/TakeNames.h"
#include "ui/TakesPanel.h"
#include "ui/ToolWindow.h"

void PlayPage::setUpTakes()
{
    TakesController::Hooks hooks;
    hooks.setStatus = [this] (const juce::String& text) { statusLine.setText (text, juce::dontSendNotification); };
    hooks.songFile = [this] { return currentSongFile; };
    // A song folder stands in the player as its song.ini or chart: the folder names the song.
    hooks.songTitle = [this]
    {
        return songfolder::isEntryName (currentSongFile.getFileName())
                   ? currentSongFile.getParentDirectory().getFileName()
                   : currentSongFile.getFileNameWithoutExtension();
    };
    hooks.loadSong = [this] (const juce::File& file) { return loadSong (file); };
    hooks.kitFolder = [this] { return kitSwitcher.getCurrentKit(); };
    hooks.changed = [this] { takesChanged(); };
    hooks.midiMap = [this] { return midiLearn.midiMap; };
    takes = std::make_unique<TakesController> (engineControl, engineEvents, takenames::takesFolder(), std::move (hooks));

    transport.recordButton.onClick = [this] { takes->toggleRecording(); };
    transport.takesButton.onClick = [this] { openTakesWindow(); };
    takes->recoverJournals();
}

void PlayPage::takesChanged()
{
    if (takes == nullptr)
        return;
    transport.showRecording (takes->isRecording());
    if (takesWindow != nullptr)
        if (auto* panel = dynamic_cast<TakesPanel*> (takesWindow->getContentComponent()))
            panel->refresh();
}

void PlayPage::openTakesWindow()
{
    if (takesWindow != nullptr)
    {
        takesWindow->setVisible (true);
        takesWindow->toFront (true);
        takes->refreshList();
        takesChanged(); // the panel's timer starts again
        return;
    }
    takesWindow = std::make_unique<ToolWindow> ("Tomas", new TakesPanel (*takes));
    takes->refreshList();
}
