#pragma once

#include "session/TakesService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The "Tomas" window's content: the takes, newest first, with their date, length, song
    and hits; play back, stop, rename, delete (after a confirmation) and export to WAV or
    FLAC with a progress bar and "Cancelar". The controller does the work. */
class TakesPanel : public juce::Component, private juce::ListBoxModel, private juce::Timer
{
public:
    explicit TakesPanel (TakesService& controller);
    ~TakesPanel() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The takes' list or state changed. */
    void refresh();

    /** The selected take, or nullptr. */
    const TakeEntry* selectedTake() const;
    void selectRow (int row);

    juce::ListBox& getList() noexcept { return list; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }
    juce::TextButton& getRenameButton() noexcept { return renameButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** What the row of a take says, column by column: date, length, song, hits, name. */
    static juce::StringArray rowTexts (const TakeEntry& take);

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void timerCallback() override;

    void updateButtons();
    void askRename();
    void askDelete();
    void chooseExport (bool flac);

    TakesService& controller;
    juce::Rectangle<int> headerArea;
    juce::ListBox list;
    juce::TextButton playButton { "Reproducir" }, stopButton { "Detener" }, renameButton { "Renombrar" },
        deleteButton { "Borrar" }, wavButton { "Exportar WAV" }, flacButton { "Exportar FLAC" },
        cancelButton { "Cancelar" };
    juce::ProgressBar progress;
    juce::Label exportLabel;
    juce::Label emptyLabel { {}, "Sin tomas. Pulsa \"Grabar\" para grabar una." };
    std::unique_ptr<juce::FileChooser> exportChooser;
    std::unique_ptr<juce::AlertWindow> renameWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakesPanel)
};
