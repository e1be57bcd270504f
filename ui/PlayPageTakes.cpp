// The play page's takes: "Grabar" and its red mark, the "Tomas" window, and the
// takes service's hooks into the page.

#include "ui/PlayPage.h"

#include "render/TakeRender.h"
#include "ui/TakesPanel.h"
#include "ui/ToolWindow.h"

void PlayPage::setUpTakes()
{
    takes.setPageHooks ([this] (const juce::String& text) { statusLine.setText (text, juce::dontSendNotification); },
                        [this] (const juce::File& file) { return loadSong (file); }, [this] { takesChanged(); });
    takes.setExporter (takerender::render);

    transport.recordButton.onClick = [this] { takes.toggleRecording(); };
    transport.takesButton.onClick = [this] { openTakesWindow(); };
    // After the map is loaded: the recovered takes are scored through it.
    takes.recoverJournals();
}

void PlayPage::takesChanged()
{
    transport.showRecording (takes.isRecording());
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
        takes.refreshList();
        takesChanged(); // the panel's timer starts again
        return;
    }
    takesWindow = std::make_unique<ToolWindow> ("Tomas", new TakesPanel (takes));
    takes.refreshList();
}
