// The play page's song library panel: creating it with the player hooks, placing it,
// showing and hiding it.

#include "ui/PlayPage.h"

#include "ui/library/LibraryPanel.h"

void PlayPage::LibraryDeleter::operator() (LibraryPanel* panel) const noexcept
{
    // Here, so that only this file needs the panel's header.
    delete panel;
}

void PlayPage::createLibrary()
{
    // The panel reads "music-library.xml" and reloads the remembered song through the
    // hooks, so the engine and the transport must be set up by now.
    library.reset (new LibraryPanel ([this] (const juce::File& file) { return loadSongFromLibrary (file); },
                                     [this] { return getPlayPosition(); }, [this] { return getSongLength(); },
                                     [this] (double seconds) { seekTo (seconds); }, [this] { togglePlay(); },
                                     [this] { return getLoopRange(); }));
    addChildComponent (*library);
    library->setVisible (libraryShown);
}

void PlayPage::refreshLibraryWaveform()
{
    if (library != nullptr)
        library->refreshWaveform();
}

void PlayPage::placeLibrary (juce::Rectangle<int> bounds)
{
    if (library != nullptr)
        library->setBounds (bounds);
}

void PlayPage::showLibrary (bool shouldShow)
{
    if (library != nullptr)
        library->setVisible (shouldShow);
}
