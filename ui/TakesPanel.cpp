#include "ui/TakesPanel.h"

#include "theme/Palette.h"
#include "theme/Theme.h"
#include "ui/ControlCallbacks.h"

namespace
{
constexpr int columnWidths[] = { 130, 70, 170, 60, 250 }; // date, length, song, hits, timing; the name takes the rest
constexpr int fixedColumns = 5;
} // namespace

TakesPanel::TakesPanel (TakesService& c) : controller (c), progress (c.exportProgressValue())
{

    list.setModel (this);
    list.setRowHeight (26);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (studio::palette::listBackground));
    addAndMakeVisible (list);

    emptyLabel.setJustificationType (juce::Justification::centred);
    emptyLabel.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
    addChildComponent (emptyLabel);

    for (auto* b : { &playButton, &stopButton, &renameButton, &deleteButton, &wavButton, &flacButton })
        addAndMakeVisible (b);
    addChildComponent (cancelButton);
    addChildComponent (progress);
    addChildComponent (exportLabel);
    progress.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (studio::palette::cyan));

    playButton.onClick = [this]
    {
        if (const auto* t = selectedTake())
            controller.play (*t);
    };
    stopButton.onClick = [this] { controller.stopPlayback(); };
    renameButton.onClick = [this] { askRename(); };
    deleteButton.onClick = [this] { askDelete(); };
    wavButton.onClick = [this] { chooseExport (false); };
    flacButton.onClick = [this] { chooseExport (true); };
    cancelButton.onClick = [this] { controller.cancelExport(); };

    setSize (900, 440);
    refresh();
    startTimer (100);
}

TakesPanel::~TakesPanel()
{
    controlcallbacks::disconnect (*this);
    stopTimer();
    list.setModel (nullptr);
}

void TakesPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (studio::palette::windowBackground));

    // The column heads, over the list's columns.
    const juce::StringArray heads { "Fecha", juce::String::fromUTF8 ("Duración"), juce::String::fromUTF8 ("Canción"),
                                    "Golpes", juce::String::fromUTF8 ("Tiempo (media ± disp., ±10 ms)"), "Nombre" };
    g.setFont (studio::textFont (13.0f, "Semibold"));
    g.setColour (juce::Colour (studio::palette::textDim));
    int x = headerArea.getX() + 8;
    for (int i = 0; i < heads.size(); ++i)
    {
        const int w = i < fixedColumns ? columnWidths[i] : std::max (0, headerArea.getRight() - x);
        g.drawFittedText (heads[i], x, headerArea.getY(), w - 6, headerArea.getHeight(), juce::Justification::centredLeft, 1, 1.0f);
        x += w;
    }
}

void TakesPanel::resized()
{
    auto r = getLocalBounds().reduced (10);
    auto buttons = r.removeFromBottom (28);
    r.removeFromBottom (8);
    auto exportRow = r.removeFromBottom (24);
    r.removeFromBottom (8);
    headerArea = r.removeFromTop (20);
    list.setBounds (r);
    emptyLabel.setBounds (r);

    for (auto* b : { &playButton, &stopButton, &renameButton, &deleteButton })
    {
        b->setBounds (buttons.removeFromLeft (100));
        buttons.removeFromLeft (6);
    }
    flacButton.setBounds (buttons.removeFromRight (120));
    buttons.removeFromRight (6);
    wavButton.setBounds (buttons.removeFromRight (120));

    cancelButton.setBounds (exportRow.removeFromRight (100));
    exportRow.removeFromRight (6);
    exportLabel.setBounds (exportRow.removeFromLeft (std::min (260, exportRow.getWidth() / 2)));
    progress.setBounds (exportRow);
}

juce::StringArray TakesPanel::rowTexts (const TakeEntry& take)
{
    juce::StringArray texts;
    texts.add (takelist::dateText (take.date));
    texts.add (take.damaged ? juce::String ("-") : takelist::lengthText (take.lengthSeconds));
    texts.add (! take.damaged       ? take.song
               : take.damage.isEmpty() ? juce::String::fromUTF8 (takelist::notMidiText)
                                       : take.damage);
    texts.add (take.damaged ? juce::String ("-") : juce::String (take.hits));
    texts.add (takelist::timingText (take));
    texts.add (take.name);
    return texts;
}

int TakesPanel::getNumRows()
{
    return (int) controller.getTakes().size();
}

void TakesPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto& takes = controller.getTakes();
    if (row < 0 || row >= (int) takes.size())
        return;
    const auto& take = takes[(size_t) row];
    if (selected)
        g.fillAll (juce::Colour (studio::palette::active));
    const bool playing = controller.isPlaying() && controller.playingTake() == take.file;

    const auto texts = rowTexts (take);
    g.setFont (studio::textFont (14.0f));
    int x = 8;
    for (int i = 0; i < texts.size(); ++i)
    {
        const int w = i < fixedColumns ? columnWidths[i] : std::max (0, width - x - 4);
        auto colour = juce::Colour (take.damaged ? studio::palette::red
                                    : i == 0 || i == 3 ? studio::palette::textDim
                                                       : studio::palette::text);
        if (playing && i == fixedColumns)
            colour = juce::Colour (studio::palette::cyan);
        g.setColour (colour);
        g.drawFittedText ((playing && i == fixedColumns ? juce::String::fromUTF8 ("▶ ") : juce::String()) + texts[i],
                          x, 0, w - 6, height, juce::Justification::centredLeft, 1, 1.0f);
        x += w;
    }
}

const TakeEntry* TakesPanel::selectedTake() const
{
    const int row = list.getSelectedRow();
    const auto& takes = controller.getTakes();
    return row >= 0 && row < (int) takes.size() ? &takes[(size_t) row] : nullptr;
}

void TakesPanel::selectRow (int row)
{
    list.selectRow (row);
    updateButtons();
}

void TakesPanel::selectedRowsChanged (int)
{
    updateButtons();
}

void TakesPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    const auto& takes = controller.getTakes();
    if (row >= 0 && row < (int) takes.size())
        controller.play (takes[(size_t) row]);
}

void TakesPanel::refresh()
{
    if (! isTimerRunning())
        startTimer (100);
    list.updateContent();
    list.repaint();
    emptyLabel.setVisible (controller.getTakes().empty());
    updateButtons();
}

void TakesPanel::updateButtons()
{
    const auto* take = selectedTake();
    const bool usable = take != nullptr && ! take->damaged;
    playButton.setEnabled (usable && ! controller.isRecording());
    stopButton.setEnabled (controller.isPlaying());
    renameButton.setEnabled (take != nullptr);
    deleteButton.setEnabled (take != nullptr);
    wavButton.setEnabled (usable && ! controller.isExporting());
    flacButton.setEnabled (usable && ! controller.isExporting());

    const bool exporting = controller.isExporting();
    cancelButton.setVisible (exporting);
    progress.setVisible (exporting);
    exportLabel.setVisible (exporting);
    if (exporting)
        exportLabel.setText ("Exportando: " + controller.exportName(), juce::dontSendNotification);
}

void TakesPanel::timerCallback()
{
    // Closed, the window keeps its panel: the timer waits for the next refresh.
    if (! isShowing())
    {
        stopTimer();
        return;
    }
    updateButtons();
    if (controller.isPlaying())
        list.repaint();
}

void TakesPanel::askRename()
{
    const auto* take = selectedTake();
    if (take == nullptr)
        return;
    const auto file = take->file;
    renameWindow = std::make_unique<juce::AlertWindow> ("Renombrar toma", "Nuevo nombre:", juce::MessageBoxIconType::NoIcon, this);
    renameWindow->addTextEditor ("name", take->name);
    renameWindow->addButton ("Renombrar", 1, juce::KeyPress (juce::KeyPress::returnKey));
    renameWindow->addButton ("Cancelar", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<TakesPanel> self (this);
    renameWindow->enterModalState (true, juce::ModalCallbackFunction::create ([self, file] (int result)
    {
        if (self == nullptr || self->renameWindow == nullptr)
            return;
        const auto name = self->renameWindow->getTextEditorContents ("name");
        self->renameWindow.reset();
        if (result != 1)
            return;
        for (const auto& t : self->controller.getTakes())
            if (t.file == file)
            {
                self->controller.rename (t, name);
                return;
            }
    }), false);
}

void TakesPanel::askDelete()
{
    const auto* take = selectedTake();
    if (take == nullptr)
        return;
    const auto file = take->file;
    juce::Component::SafePointer<TakesPanel> self (this);
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Borrar toma")
                                      .withMessage (juce::String::fromUTF8 ("¿Borrar la toma \"") + take->name
                                                    + "\"? No se puede deshacer.")
                                      .withButton ("Borrar")
                                      .withButton ("Cancelar")
                                      .withAssociatedComponent (this),
                                  [self, file] (int result)
                                  {
                                      if (self == nullptr || result != 1)
                                          return;
                                      for (const auto& t : self->controller.getTakes())
                                          if (t.file == file)
                                          {
                                              self->controller.remove (t);
                                              return;
                                          }
                                  });
}

void TakesPanel::chooseExport (bool flac)
{
    const auto* take = selectedTake();
    if (take == nullptr || take->damaged)
        return;
    const auto file = take->file;
    const auto start = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                           .getChildFile (take->name + (flac ? ".flac" : ".wav"));
    exportChooser = std::make_unique<juce::FileChooser> ("Exportar toma", start, flac ? "*.flac" : "*.wav");
    juce::Component::SafePointer<TakesPanel> self (this);
    exportChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [self, file, flac] (const juce::FileChooser& chooser)
                                {
                                    auto out = chooser.getResult();
                                    if (self == nullptr || out == juce::File())
                                        return;
                                    if (! out.hasFileExtension (flac ? "flac" : "wav"))
                                        out = out.withFileExtension (flac ? "flac" : "wav");
                                    for (const auto& t : self->controller.getTakes())
                                        if (t.file == file)
                                        {
                                            self->controller.startExport (t, out);
                                            return;
                                        }
                                });
}
