#pragma once

#include "engine/AudioEngine.h"
#include "kits/KitDiscovery.h"
#include "kits/KitSwitcher.h"
#include "midi/MidiInputHandler.h"
#include "midi/MidiLearn.h"
#include "midi/PieceModel.h"
#include "settings/PracticeSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

struct AudioSettings;

/** The play page behind the "Tocar" tab.

    The page's behaviour is split by subsystem: this file and Monitor.cpp hold
    construction, layout and painting; each subsystem (audio, MIDI, settings,
    kits, ...) keeps its operations in its own Monitor<Subsystem>.cpp.

    Four of its controls (the "Audio / ASIO" button, the MIDI refresh button,
    the "MIDI" label and the MIDI device selector) sit in the application's top
    bar: the tabs add them as their own children and place them. */
class Monitor : public juce::Component, public juce::MidiInputCallback, public juce::Timer
{
public:
    Monitor();
    ~Monitor() override;

    // The tool windows' panels (ui/CymbalPanel.h, ui/FXPanel.h, ui/MixerPanel.h).
    class CymbalPanel;
    class FXPanel;
    class MixerPanel;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Called by the tabs just before the practice page replaces this one: ends
        what must not outlive the visible page (the kit view's hover, a pending
        MIDI learn, the open tool windows). */
    void leavingPlayTab();

    /** The top-bar controls, for the tabs to adopt and place. */
    juce::TextButton& getAudioButton() noexcept { return audioButton; }
    juce::TextButton& getMidiRefreshButton() noexcept { return midiRefreshButton; }
    juce::Label& getMidiLabel() noexcept { return midiLabel; }
    juce::ComboBox& getMidiDeviceSelector() noexcept { return midiDeviceSelector; }

    /** The kit view piece under the mouse, piece::none when there is none. */
    PieceId getHoveredPiece() const noexcept { return hoveredPiece; }
    void setHoveredPiece (PieceId newPiece);

    /** The page's 30 ms timer. */
    void timerCallback() override;

    //==============================================================================
    // MIDI input and the MIDI log (MonitorMidi.cpp).

    /** MIDI input thread: the hit path, the log line and the learn note. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Lists the inputs again; the open one stays open if it is still there, else the first opens. */
    void refreshMidiDevices();
    /** Opens the input chosen in the selector and shows the connection state. */
    void openSelectedMidiDevice();
    /** Closes the open input, forgets the pedal position and drops what is queued. */
    void closeMidiDevice();

    //==============================================================================
    // MIDI learn and the map (MonitorMidi.cpp).

    void loadMidiMap();
    void setLearnActive (bool active);
    /** Publishes and writes the map; a failure shows on the status line. Returns true when written. */
    bool saveMidiMap();
    void publishMidiMap();

    /** The piece the selector names, 0 when nothing is selected. */
    PieceId getSelectedPiece() const noexcept;

    //==============================================================================
    // Access for the tabs and for tests.
    MidiLearn& getMidiLearn() noexcept { return midiLearn; }
    juce::Label& getMidiConnectionLine() noexcept { return midiConnectionLine; }
    juce::TextButton& getMidiLogButton() noexcept { return midiLogButton; }
    juce::TextButton& getMidiClearButton() noexcept { return midiClearButton; }
    juce::TextEditor& getMidiLog() noexcept { return midiLog; }
    int getMidiEventCount() const noexcept { return midiEventCount; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    juce::TextButton& getRestoreMapButton() noexcept { return restoreMapButton; }
    juce::ComboBox& getPieceSelector() noexcept { return pieceSelector; }
    juce::Label& getLastHitLabel() noexcept { return lastHitLabel; }
    double getLastHitTime (PieceId id) const noexcept { return lastHitTime[(size_t) id]; }
    int getLastHitVelocity (PieceId id) const noexcept { return lastHitVelocity[(size_t) id]; }

    //==============================================================================
    // Settings files and presets (MonitorSettings.cpp). Message thread; write failures
    // are ignored, so the next save simply tries again.

    /** Resets the whole mix to its defaults, then applies the current kit's entry of
        "mixer-v5.xml". */
    void loadMixerSettings();
    /** Stores the current kit's mix in "mixer-v5.xml", keeping the other kits' entries. */
    void saveMixerSettings();
    /** "audio-v4.xml": the device manager's state, the drum volume and "Pedal CC4". */
    void saveAudioSettings();
    /** "practice.xml" from the stored practice values. */
    void savePracticeSettings();
    /** "visual-v81.txt" for the kit view now shown. */
    void saveViewMode();

    /** The loaded kit's key: its folder's full path, empty for the built-in kit. */
    juce::String getKitKey() const { return kitSwitcher.getKitKey(); }

    /** The presets menu's action for the chosen item (0 = dismissed). */
    void handlePresetsMenuResult (int menuId);
    /** Applies built-in preset 1..6 to the current kit and stores it. */
    void applyBuiltInPreset (int menuId);
    /** Validates a parsed preset as a whole, then applies and stores it; false (and
        nothing changed) when it is rejected. */
    bool applyPresetValue (const juce::var& value);
    /** What the save and load choosers do with the file the user picked. */
    void savePresetTo (const juce::File& chosen);
    void loadPresetFrom (const juce::File& chosen);

    AudioEngine& getEngine() noexcept { return engine; }
    juce::Slider& getDrumVolumeSlider() noexcept { return drumVolumeSlider; }
    juce::ToggleButton& getPedalCC4Toggle() noexcept { return pedalCC4Toggle; }
    juce::TextButton& getPresetsButton() noexcept { return presetsButton; }
    juce::Label& getStatusLine() noexcept { return statusLine; }
    const PracticeSettings& getPracticeSettings() const noexcept { return practiceSettings; }
    bool isReferenceViewShown() const noexcept { return referenceView; }

    //==============================================================================
    // Kits (MonitorKits.cpp)

    /** Rebuilds the kit selector from the kits found on disk and selects the current
        kit without notification. */
    void refreshKitList();

    /** Makes the folder the playing kit, or "Studio Default" for an empty File. */
    void loadKit (const juce::File& folder);

    /** Acts on a folder picked in "Cargar kit": loads a kit, or lists the kits it holds. */
    void kitFolderChosen (const juce::File& folder);

    /** The playing kit's folder, empty for "Studio Default"; its path keys the kit's mix. */
    const juce::File& getCurrentKit() const noexcept { return kitSwitcher.getCurrentKit(); }

    juce::ComboBox& getKitSelector() noexcept { return kitSelector; }
    juce::Label& getKitLine() noexcept { return kitLine; }

private:
    // MIDI steps of construction and of the timer (MonitorMidi.cpp).
    void setUpMidiControls();
    void setUpMidiLearnControls();
    void setUpPieceSelector();
    void updateMidiConnectionTexts();
    void toggleMidiLog();
    void clearMidiLog();
    void showMidiLogLines (const std::vector<juce::String>& lines);
    void showLearnState();
    void learnButtonClicked();
    void cancelMidiLearn();
    void restoreMidiMap();
    void pieceSelectionChanged();
    /** Learning and hit bookkeeping for the notes of one tick; true when there were any. */
    bool handleLearnNotes (const std::vector<LearnNote>& notes);

    void loadPracticeSettings();
    void loadViewMode();
    /** Reads "audio-v4.xml" and sets the drum volume from it; the rest of what it read
        serves the device and the CC4 switch. */
    AudioSettings loadAudioSettings();
    void setUpPedalCC4 (bool on);
    void showPresetsMenu();
    void launchPresetSaveChooser();
    void launchPresetLoadChooser();
    void deleteMixWindows();

    // Members are grouped as the page is built; construction runs top to bottom.

    // engine: first, so it is destroyed last, after everything that talks to it
    AudioEngine engine;
    juce::String audioDeviceError; // the device manager's text from opening the device

    // kit view
    PieceId hoveredPiece = piece::none;
    bool referenceView = true;

    // kits
    juce::TextButton loadKitButton { "Cargar kit" };
    juce::TextButton kitsFolderButton { "Carpeta kits" };
    juce::ComboBox kitSelector;
    juce::Label kitLine { {}, kits::studioDefaultName }; // the sound inspector's kit line
    std::vector<kits::KitListItem> kitList;              // combo id k + 2 is kitList[k]
    kits::KitSwitcher kitSwitcher { engine };            // the current kit; its path keys the mix
    std::unique_ptr<juce::FileChooser> kitChooser;

    // practice: the stored values, which the practice controls take and give
    PracticeSettings practiceSettings;

    // drum volume, pedal mode, presets, status
    juce::Slider drumVolumeSlider;
    juce::ToggleButton pedalCC4Toggle { "Pedal CC4" };
    juce::TextButton presetsButton { "Presets" };
    juce::Label statusLine { {}, "Clic para seleccionar" };
    std::unique_ptr<juce::FileChooser> presetChooser;

    // tool windows
    juce::TextButton audioButton { "Audio / ASIO" };

    // drums
    juce::ComboBox pieceSelector;

    // captions
    juce::Label midiConnectionLine;
    juce::Label midiLabel { {}, "MIDI" };

    // MIDI
    juce::ComboBox midiDeviceSelector;
    juce::TextButton midiRefreshButton;
    juce::TextButton midiClearButton { "Limpiar" };
    juce::TextButton midiLogButton { "Ver MIDI" };
    bool midiLogShown = false;
    juce::TextEditor midiLog;
    juce::Array<juce::MidiDeviceInfo> midiDevices;
    std::unique_ptr<juce::MidiInput> midiInput;
    MidiInputQueues midiInputQueues; // midiLogLock, midiLogLines, learnNotes
    int midiEventCount = 0;
    std::vector<juce::String> takenMidiLogLines; // reused by the timer, so swaps rarely allocate
    std::vector<LearnNote> takenLearnNotes;

    // hit bookkeeping: high-resolution milliseconds (0 = never) and velocity of the last hit
    std::array<double, piece::count> lastHitTime {};
    std::array<int, piece::count> lastHitVelocity {};

    // map: midiMap, learnActive and mappingGeneration live in midiLearn
    MidiLearn midiLearn { engine.noteMap }; // the status line is with the drum controls above
    MidiInputHandler midiInputHandler { MidiHitRouter (engine.noteMap, engine.pedalPosition, engine.hiHatCC4,
                                                       engine.hitQueue),
                                        midiInputQueues, midiLearn.mappingGeneration };

    // map buttons
    juce::TextButton restoreMapButton { "Restaurar mapa" };
    juce::TextButton learnButton { "Mapear MIDI" };

    // inspector
    juce::Label lastHitLabel { {}, "Sin golpes" };

    void setUpKitControls();
    void reloadLastKit();
    void chooseKitFolder();
    void showKitsFolder();
    kits::KitSwitcher::Hooks kitHooks();
    void layOutKitControls (juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Monitor)
};
