#pragma once

#include "core/PieceModel.h"
#include "engine/EngineControl.h"
#include "kits/BackgroundImport.h"
#include "kits/HydrogenKits.h"
#include "kits/KitDiscovery.h"
#include "kits/KitSwitcher.h"
#include "midi/MidiDeviceWatcher.h"
#include "midi/MidiInputHandler.h"
#include "midi/MidiLearn.h"
#include "session/SessionCore.h"
#include "ui/InspectorPanel.h"
#include "ui/KitRow.h"
#include "ui/KitView.h"
#include "ui/MidiRow.h"
#include "ui/PlayLayout.h"
#include "ui/TempoLoopPanel.h"
#include "ui/TransportControls.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

struct AudioSettings;
class LibraryPanel;
class PadPanel;

/** The play page behind the "Tocar" tab, and the composition root of everything on it.

    Structure:
    - The session (SessionCore, owned by the tabs) holds the engine, the kit, the MIDI input
      device and the path into the engine with the map, the mix and audio settings, the
      transport model and the takes; both pages share it. The page chooses the MIDI input; the
      session opens and holds it.
    - PlayPage owns every control; its members follow the page's groups (session, kit view, transport, library, practice, tool windows, drums, captions, MIDI,
      hit bookkeeping, map, layout, inspector), so construction and destruction run in
      that order. PlayPage.cpp builds the page, refreshes it on the session's clock, lays out and paints.
    - Each group's controls live in a plain class under ui/ (KitView, TransportControls,
      TempoLoopPanel, KitRow, MidiRow, InspectorPanel; statuslines formats the status
      strip) or stay here when they are a single control; the page's operations are
      split by subsystem into PlayPage<Subsystem>.cpp files.
    - The engine is reached through its facade only: EngineControl has setters that store
      one atomic each, and the timer takes one EngineSnapshot at the start of every tick
      (levels, meters, positions, statistics, device) for the panels to read.
    - The layout is the pure function playlayout::compute; resized() only applies it.

    Four of its controls (the "Audio / ASIO" button, the MIDI refresh button, the "MIDI"
    label and the MIDI device selector) sit in the application's top bar: the tabs add
    them as their own children and place them. */
class PlayPage : public juce::Component, public juce::Timer
{
public:
    // The page's tool windows, each defined in its own file.
    class CymbalPanel;
    class FXPanel;
    class MixerPanel;

    /** The page of the program, on the session the tabs own. */
    explicit PlayPage (SessionCore& session);
    /** A page with a session of its own (tests). */
    PlayPage();
    ~PlayPage() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** One refresh of the page (the session's refresh clock calls it on every tick; tests
        call it directly). The page never starts this timer of its own. */
    void timerCallback() override;
    /** The refresh; true while something the page shows moves (the song plays, a sound
        rings, a highlight fades, MIDI came), which keeps the clock at its moving rate. */
    bool refresh();
    void refreshLibraryWaveform();
    void showDamagedFileNotices();

    /** Called by the tabs just before the practice page replaces this one: ends
        what must not outlive the visible page (the kit view's hover, a pending
        MIDI learn, the open tool windows). */
    void leavingPlayTab();

    /** The top-bar controls, for the tabs to adopt and place. */
    juce::TextButton& getAudioButton() noexcept { return audioButton; }
    juce::TextButton& getMidiRefreshButton() noexcept { return midiRow.refreshButton; }
    juce::Label& getMidiLabel() noexcept { return midiLabel; }
    juce::ComboBox& getMidiDeviceSelector() noexcept { return midiRow.deviceSelector; }

    /** The kit view piece under the mouse, piece::none when there is none. */
    PieceId getHoveredPiece() const noexcept { return hoveredPiece; }
    void setHoveredPiece (PieceId newPiece);

    //==============================================================================
    // MIDI input and the MIDI log (PlayPageMidi.cpp).

    /** Lists the inputs again; the open one stays open if it is still there, else the first opens. */
    void refreshMidiDevices();
    /** The watcher's new device list, if it changed: devices that came are opened when chosen,
        those that went are closed. Timer step. */
    void takeMidiDeviceChanges();
    void showMidiDevices (const juce::Array<juce::MidiDeviceInfo>& devices);
    void openChosenMidiDevices();
    /** Opens the input chosen in the selector and shows the connection state. */
    void openSelectedMidiDevice();
    /** Closes the open input, forgets the pedal position and drops what is queued. */
    void closeMidiDevice();

    //==============================================================================
    // MIDI learn and the map (PlayPageMidi.cpp).

    void loadMidiMap();
    void setLearnActive (bool active);
    /** Publishes and writes the map; a failure shows on the status line. Returns true when written. */
    bool saveMidiMap();
    void publishMidiMap();

    /** The piece the selector names, 0 when nothing is selected. */
    PieceId getSelectedPiece() const noexcept;

    //==============================================================================
    // Settings files and presets (PlayPageSettings.cpp). Message thread; write failures
    // are ignored, so the next save simply tries again.

    /** Resets the whole mix to its defaults, then applies the current kit's entry of
        "mixer-v5.xml". */
    void loadMixerSettings();
    /** Stores the current kit's mix in "mixer-v5.xml", keeping the other kits' entries. */
    void saveMixerSettings();
    /** "audio-v4.xml": the device manager's state, the drum volume and "Pedal CC4". */
    void saveAudioSettings();
    /** "visual-v81.txt" for the kit view now shown. */
    void saveViewMode();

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

    //==============================================================================
    // Kits (PlayPageKits.cpp)

    /** Rebuilds the kit selector from the kits found on disk and selects the current
        kit without notification. */
    void refreshKitList();
    /** Makes the folder the playing kit, or "Studio Default" for an empty File. */
    void loadKit (const juce::File& folder);
    /** Acts on a folder picked in "Cargar kit": loads a kit, or lists the kits it holds. */
    void kitFolderChosen (const juce::File& folder);
    /** Starts importing a kit of another program's format into the kits folder on a worker,
        a window showing how far it has come and offering to cancel; the kit plays once it is
        written, or the status line says why not. False, with why, when it cannot start (an
        import already runs). */
    bool importAndLoadKit (const juce::File& source, juce::String& whyNot, bool hydrogenKitOfTheList = false);
    /** What an import's worker did: the kit plays, or the status line says why not. */
    void kitImportFinished (const juce::File& source, const kitimport::ImportResult& imported, bool hydrogenKitOfTheList);
    /** An import started by importAndLoadKit has not finished yet. */
    bool isImportingKit() const noexcept { return kitImport != nullptr; }
    /** The "Micrófonos" window of the playing kit (a DrumGizmo kit imported with its table). */
    void openMicrophones();
    /** Looks for Hydrogen kits on a background thread; the kit list shows them once found. */
    void findHydrogenKits();
    /** The Hydrogen kits found last (message thread). */
    const std::vector<hydrogenkits::HydrogenKit>& getHydrogenKits() const noexcept { return hydrogenKits; }

    //==============================================================================
    // Transport, practice and the inspector (PlayPageTransport.cpp).

    /** Rebuilds every inspector text for the selected piece and moves its sliders. */
    void refreshInspector();
    /** The six player hooks the library panel calls, in its order. */
    bool loadSongFromLibrary (const juce::File& file);
    double getPlayPosition() const;
    double getSongLength() const;
    void seekTo (double songSeconds);
    void togglePlay();
    std::pair<double, double> getLoopRange() const;
    /** What "Abrir audio" does with the chosen file (none when cancelled). */
    void songChosen (const juce::File& file);

    //==============================================================================
    // Tool windows (PlayPageToolWindows.cpp).

    void openCymbals();
    void openFX();
    void openMixer();
    void openAudioSettings();
    /** "Pads": the pad conditioning window. */
    void openPads();
    /** The mix windows show the values they were opened with; a kit change or a preset
        closes them, and they are built afresh when next opened. */
    void deleteMixWindows();

    //==============================================================================
    // The page's controls and state, for the tabs and window tests. The shared state
    // (engine, transport, takes, map) is the session's: getSession().
    SessionCore& getSession() noexcept { return session; }
    const EngineSnapshot& getSnapshot() const noexcept { return snapshot; }
    const playlayout::Layout& getLayout() const noexcept { return layout; }
    bool isReferenceViewShown() const noexcept { return referenceView; }
    bool isReferenceKitAvailable() const noexcept { return kitView.isReferenceKitAvailable(); }
    bool isLibraryShown() const noexcept { return libraryShown; }
    bool libraryExists() const noexcept { return library != nullptr; }

    juce::Label& getMidiConnectionLine() noexcept { return midiConnectionLine; }
    juce::TextButton& getMidiLogButton() noexcept { return midiRow.logButton; }
    juce::TextButton& getMidiClearButton() noexcept { return midiRow.clearButton; }
    MidiLogView& getMidiLog() noexcept { return midiRow.log; }
    int getMidiEventCount() const noexcept { return midiRow.eventCount; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    juce::TextButton& getRestoreMapButton() noexcept { return restoreMapButton; }
    juce::ComboBox& getModuleSelector() noexcept { return moduleSelector; }
    juce::TextButton& getPadsButton() noexcept { return padsButton; }
    PadPanel* getPadPanel() noexcept { return padPanel; }
    juce::ComboBox& getPieceSelector() noexcept { return pieceSelector; }
    juce::Label& getLastHitLabel() noexcept { return inspector.lastHit; }
    double getLastHitTime (PieceId id) const noexcept { return lastHitTime[(size_t) id]; }
    int getLastHitVelocity (PieceId id) const noexcept { return lastHitVelocity[(size_t) id]; }

    juce::Slider& getDrumVolumeSlider() noexcept { return drumVolumeSlider; }
    juce::ToggleButton& getPedalCC4Toggle() noexcept { return pedalCC4Toggle; }
    juce::TextButton& getPresetsButton() noexcept { return presetsButton; }
    juce::TextButton& getViewToggle() noexcept { return viewToggle; }
    juce::TextButton& getSongsButton() noexcept { return songsButton; }
    juce::Label& getStatusLine() noexcept { return statusLine; }
    juce::Label& getAudioDeviceLine() noexcept { return audioDeviceLine; }
    juce::Label& getStatisticsLine() noexcept { return statisticsLine; }
    juce::ComboBox& getKitSelector() noexcept { return kitRow.kitSelector; }
    juce::ComboBox& getVariationsSelector() noexcept { return kitRow.variationsSelector; }
    juce::ComboBox& getPieceVariationsSelector() noexcept { return inspector.pieceVariations; }
    juce::Label& getKitLine() noexcept { return inspector.kitLine; }
    TransportControls& getTransport() noexcept { return transport; }
    TempoLoopPanel& getTempoLoop() noexcept { return tempoLoop; }
    InspectorPanel& getInspector() noexcept { return inspector; }
    /** The "Tomas" window, once opened. */
    juce::DocumentWindow* getTakesWindow() noexcept { return takesWindow.get(); }
    void openTakesWindow();

private:
    explicit PlayPage (SessionCore* sharedSession);

    // Construction steps (PlayPage.cpp).
    void addChildrenInOrder();
    void setUpCaptionsAndTools();
    void setUpViewToggle();
    void toggleKitView();
    KitViewState kitViewState() const;
    void repaintKitView();
    void layOut();

    // MIDI steps of construction and of the timer (PlayPageMidi.cpp).
    void setUpMidiControls();
    void setUpMidiLearnControls();
    void setUpPieceSelector();
    void updateMidiConnectionTexts();
    void takeDeviceMidi();
    void toggleMidiLog();
    void clearMidiLog();
    void showMidiLogLines (const std::vector<juce::String>& lines);
    void showLearnState();
    void learnButtonClicked();
    void cancelMidiLearn();
    void restoreMidiMap();
    void setUpModuleControls();
    /** The "Módulo" choice: the module's map replaces the map, saved with it. */
    void moduleChosen();
    void showModule();
    void pieceSelectionChanged();
    /** Learning and hit bookkeeping for the notes of one tick; true when there were any. */
    bool handleLearnNotes (const std::vector<LearnNote>& notes);

    // Settings (PlayPageSettings.cpp).
    void loadViewMode();
    /** Reads "audio-v4.xml" and sets the drum volume from it; the rest of what it read
        serves the device and the CC4 switch. */
    AudioSettings loadAudioSettings();
    void setUpPedalCC4 (bool on);
    void showPresetsMenu();
    void launchPresetSaveChooser();
    void launchPresetLoadChooser();

    // Kits (PlayPageKits.cpp).
    void setUpKitControls();
    void reloadLastKit();
    void chooseKitFolder();
    void launchKitChooser (bool archive);
    void showKitsFolder();
    kits::KitSwitcher::Hooks kitHooks();

    // Transport, practice and inspector (PlayPageTransport.cpp).
    void setUpTransportAndPractice();
    void setUpInspector();
    void refreshTransport();
    void refreshLoop();
    void openTempoLoopWindow();
    void pressPlay();
    void chooseSong();
    /** Loads a song into the player; on success the row shows it and the loop is reset. */
    bool loadSong (const juce::File& file);
    void inspectorSliderChanged (juce::Slider& slider, bool dragEnded);
    void toggleLibrary();
    void testHit();

    // Takes (PlayPageTakes.cpp).
    void setUpTakes();
    void takesChanged();

    // Library panel (PlayPageLibrary.cpp).
    void createLibrary();
    void placeLibrary (juce::Rectangle<int> bounds);
    void showLibrary (bool shouldShow);

    //==============================================================================
    // Members, grouped as the page is built; construction runs top to bottom and
    // destruction bottom to top, after the explicit steps of the destructor.

    // the session: the engine, the kit, the MIDI path and the mix settings; a page built
    // without one owns its own, first, so that it is destroyed last
    std::unique_ptr<SessionCore> ownSession;
    SessionCore& session;
    EngineControl& engineControl { session.getEngineControl() };
    EngineEventHub& engineEvents { session.getEngineEvents() };
    kits::KitSwitcher& kitSwitcher { session.getKitSwitcher() }; // the current kit; its path keys the mix
    MidiLearn& midiLearn { session.getMidiLearn() }; // midiMap, learnActive and mappingGeneration
    MidiInputQueues& midiInputQueues { session.getMidiInputQueues() }; // midiLogLock, midiLogLines, learnNotes
    TakesService& takes { session.getTakes() }; // "Grabar", "Tomas"
    EngineSnapshot snapshot; // this tick's values, read by every panel

    // kit view
    KitView kitView; // the reference kit's images
    juce::TextButton viewToggle { "Vista clasica" };
    bool referenceView = true;
    bool wasAnimating = false;
    bool kitRepaintPending = false;
    double lastKitRepaintMs = 0.0;
    int refreshClientId = 0;
    PieceId hoveredPiece = piece::none;
    int lastPedalShown = -1;

    // transport
    TransportControls transport;

    // library
    juce::TextButton songsButton { "Canciones" };
    struct LibraryDeleter
    {
        void operator() (LibraryPanel* panel) const noexcept; // PlayPageLibrary.cpp
    };
    std::unique_ptr<LibraryPanel, LibraryDeleter> library;
    bool libraryShown = true;

    // the tempo and loop panel, on the session's transport model
    TempoLoopPanel tempoLoop { engineControl, session.getTransport() };

    // tool windows
    juce::TextButton cymbalsButton { "Platillos" };
    std::unique_ptr<juce::DocumentWindow> cymbalWindow;
    juce::TextButton presetsButton { "Presets" };
    std::unique_ptr<juce::FileChooser> presetChooser;
    juce::Label statisticsLine;
    juce::TextButton effectsButton { "Efectos" };
    std::unique_ptr<juce::DocumentWindow> effectsWindow;
    juce::TextButton mixerButton { "Mezclador" };
    std::unique_ptr<juce::DocumentWindow> mixerWindow;
    juce::TextButton audioButton { "Audio / ASIO" };

    // drums
    juce::Slider drumVolumeSlider;
    KitRow kitRow; // "Cargar kit", "Carpeta kits", the kit selector, the kit list and chooser
    std::vector<hydrogenkits::HydrogenKit> hydrogenKits; // found by hydrogenSearch
    std::thread hydrogenSearch;
    std::unique_ptr<kitimport::BackgroundImport> kitImport;   // before its window: it outlives it
    std::unique_ptr<juce::DocumentWindow> kitImportWindow;     // progress and "Cancelar"
    std::unique_ptr<juce::DocumentWindow> microphoneWindow;    // "Micrófonos", owns its re-mix
    juce::TextButton listenButton { "Escuchar" };
    juce::ComboBox pieceSelector;
    juce::ToggleButton pedalCC4Toggle { "Pedal CC4" };
    // What "audio-v4.xml" stores of the two controls above, kept by their handlers: the
    // saves, the one at exit among them, read these and never the controls.
    double storedDrumVolume = 0.35;
    bool storedPedalCC4 = true;
    juce::Label audioDeviceLine;
    std::unique_ptr<juce::DocumentWindow> audioWindow;
    juce::String audioDeviceError; // the device manager's text from opening the device

    // captions
    juce::Label midiConnectionLine;
    juce::Label midiLabel { {}, "MIDI" };
    juce::Label kitCaption { {}, "Kit" };
    juce::Label probarCaption { {}, "Probar" };
    juce::Label drumsCaption;
    juce::Label musicCaption;

    // MIDI
    MidiRow midiRow; // the device selector, refresh, "Limpiar", "Ver MIDI", the log and its count
    juce::Array<juce::MidiDeviceInfo> midiDevices;
    static constexpr int everyDeviceItem = 1000; // "Todos los dispositivos" in the selector
    std::unique_ptr<MidiDeviceWatcher> midiDeviceWatcher;
    std::vector<juce::String> takenMidiLogLines; // reused by the timer, so swaps rarely allocate
    std::vector<LearnNote> takenLearnNotes;
    bool deviceMidiSeen = false; // events came through the audio device's own MIDI (JACK MIDI)

    // hit bookkeeping: high-resolution milliseconds (0 = never) and velocity of the last hit
    std::array<double, piece::count> lastHitTime {};
    std::array<int, piece::count> lastHitVelocity {};

    // map: the map and learn state live in the session's midiLearn
    juce::Label statusLine { {}, "Clic para seleccionar" };

    // map buttons
    juce::TextButton restoreMapButton { "Restaurar mapa" };
    juce::TextButton learnButton { "Mapear MIDI" };

    // The drum module's map and the pad conditioning (PlayPagePads.cpp).
    juce::Label moduleCaption;
    juce::ComboBox moduleSelector;
    juce::TextButton padsButton { "Pads" };
    std::unique_ptr<juce::DocumentWindow> padsWindow;
    PadPanel* padPanel = nullptr; // owned by padsWindow

    // layout: the rectangles of the last resized()
    playlayout::Layout layout;

    // inspector
    InspectorPanel inspector;

    // the "Tomas" window: after everything it uses, so it goes first
    std::unique_ptr<juce::DocumentWindow> takesWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayPage)
};
