#pragma once

#include "engine/AudioEngine.h"
#include "kits/KitDiscovery.h"
#include "kits/KitSwitcher.h"
#include "midi/PieceModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The play page behind the "Tocar" tab.

    The page's behaviour is split by subsystem: this file and Monitor.cpp hold
    construction, layout and painting; each subsystem (audio, MIDI, settings,
    kits, ...) keeps its operations in its own Monitor<Subsystem>.cpp.

    Four of its controls (the "Audio / ASIO" button, the MIDI refresh button,
    the "MIDI" label and the MIDI device selector) sit in the application's top
    bar: the tabs add them as their own children and place them. */
class Monitor : public juce::Component
{
public:
    Monitor ();
    ~Monitor () override;

    void paint (juce::Graphics& g) override;
    void resized () override;

    /** Called by the tabs just before the practice page replaces this one: ends
        what must not outlive the visible page (the kit view's hover, a pending
        MIDI learn, the open tool windows). */
    void leavingPlayTab ();

    /** The top-bar controls, for the tabs to adopt and place. */
    juce::TextButton& getAudioButton () noexcept { return audioButton; }
    juce::TextButton& getMidiRefreshButton () noexcept { return midiRefreshButton; }
    juce::Label& getMidiLabel () noexcept { return midiLabel; }
    juce::ComboBox& getMidiDeviceSelector () noexcept { return midiDeviceSelector; }

    /** The kit view piece under the mouse, piece::none when there is none. */
    PieceId getHoveredPiece () const noexcept { return hoveredPiece; }
    void setHoveredPiece (PieceId newPiece);

    //==============================================================================
    // Kits (MonitorKits.cpp)

    /** Rebuilds the kit selector from the kits found on disk and selects the current
        kit without notification. */
    void refreshKitList ();

    /** Makes the folder the playing kit, or "Studio Default" for an empty File. */
    void loadKit (const juce::File& folder);

    /** Acts on a folder picked in "Cargar kit": loads a kit, or lists the kits it holds. */
    void kitFolderChosen (const juce::File& folder);

    /** The playing kit's folder, empty for "Studio Default"; its path keys the kit's mix. */
    const juce::File& getCurrentKit () const noexcept { return kitSwitcher.getCurrentKit (); }

    juce::ComboBox& getKitSelector () noexcept { return kitSelector; }
    juce::Label& getStatusLine () noexcept { return statusLine; }
    juce::Label& getKitLine () noexcept { return kitLine; }

private:
    // Members are grouped as the page is built; construction runs top to bottom.

    // engine: first, so it is destroyed last, after everything that talks to it
    AudioEngine engine;
    juce::String audioDeviceError; // the device manager's text from opening the device

    // kit view
    PieceId hoveredPiece = piece::none;

    // tool windows
    juce::TextButton audioButton{"Audio / ASIO"};

    // captions
    juce::Label midiLabel{{}, "MIDI"};

    // MIDI
    juce::ComboBox midiDeviceSelector;
    juce::TextButton midiRefreshButton;

    // status
    juce::Label statusLine{{}, "Clic para seleccionar"};

    // kits
    juce::TextButton loadKitButton{"Cargar kit"};
    juce::TextButton kitsFolderButton{"Carpeta kits"};
    juce::ComboBox kitSelector;
    juce::Label kitLine{{}, kits::studioDefaultName}; // the sound inspector's kit line
    std::vector<kits::KitListItem> kitList;            // combo id k + 2 is kitList[k]
    kits::KitSwitcher kitSwitcher{engine};
    std::unique_ptr<juce::FileChooser> kitChooser;

    void setUpKitControls ();
    void reloadLastKit ();
    void chooseKitFolder ();
    void showKitsFolder ();
    kits::KitSwitcher::Hooks kitHooks ();
    void layOutKitControls (juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Monitor)
};
