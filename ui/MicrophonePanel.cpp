#include "ui/MicrophonePanel.h"

#include "theme/Palette.h"

#include <cmath>

namespace microphonepanel
{
Layout layOut (juce::Rectangle<int> bounds)
{
    Layout l;
    auto area = bounds.reduced (12);
    l.source = area.removeFromTop (36);
    area.removeFromTop (6);
    l.head = area.removeFromTop (22);
    auto bottom = area.removeFromBottom (30);
    area.removeFromBottom (8);
    l.progress = area.removeFromBottom (18);
    area.removeFromBottom (4);
    l.status = area.removeFromBottom (20);
    area.removeFromBottom (6);
    l.rows = area;
    const int w = juce::jmin (150, (bottom.getWidth() - 16) / 3);
    l.defaults = bottom.removeFromLeft (w);
    l.cancel = bottom.removeFromRight (w);
    bottom.removeFromRight (8);
    l.apply = bottom.removeFromRight (w);
    return l;
}

RowLayout layOutRow (juce::Rectangle<int> row)
{
    RowLayout r;
    row = row.reduced (0, 2);
    const int nameWidth = juce::jlimit (80, 160, row.getWidth() / 4);
    r.name = row.removeFromLeft (nameWidth);
    row.removeFromLeft (6);
    const int half = (row.getWidth() - 8) / 2;
    r.gain = row.removeFromLeft (half + 30);
    row.removeFromLeft (8);
    r.pan = row;
    return r;
}

juce::String gainText (float db)
{
    if (db <= drumgizmo::MicrophoneEditor::minGainDb)
        return "fuera";
    const float shown = std::abs (db) < 0.05f ? 0.0f : db;
    return (shown > 0.0f ? "+" : "") + juce::String (shown, 1).replaceCharacter ('.', ',') + " dB";
}

juce::String panText (float pan)
{
    const int percent = juce::roundToInt (std::abs (pan) * 100.0f);
    if (percent == 0)
        return "C";
    return (pan < 0.0f ? "I " : "D ") + juce::String (percent);
}
} // namespace microphonepanel

struct MicrophonePanel::Row : public juce::Component
{
    Row (MicrophonePanel& owner, int index) : panel (owner), i (index)
    {
        const auto& editor = panel.editor;
        name.setText (editor[i].channel, juce::dontSendNotification);
        name.setTooltip (editor[i].channel);
        name.setMinimumHorizontalScale (0.7f);
        addAndMakeVisible (name);
        for (auto* s : { &gain, &pan })
        {
            s->setSliderStyle (juce::Slider::LinearHorizontal);
            s->setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 22);
            addAndMakeVisible (s);
        }
        gain.setRange (drumgizmo::MicrophoneEditor::minGainDb, drumgizmo::MicrophoneEditor::maxGainDb, 0.5);
        gain.setSkewFactorFromMidPoint (-12.0);
        gain.setDoubleClickReturnValue (true, 0.0);
        gain.textFromValueFunction = [] (double v) { return microphonepanel::gainText ((float) v); };
        gain.valueFromTextFunction = [] (const juce::String& t)
        { return t.trim().startsWith ("f") ? (double) drumgizmo::MicrophoneEditor::minGainDb : t.retainCharacters ("+-0123456789,.").replaceCharacter (',', '.').getDoubleValue(); };
        pan.setRange (-1.0, 1.0, 0.05);
        pan.setDoubleClickReturnValue (true, 0.0);
        pan.textFromValueFunction = [] (double v) { return microphonepanel::panText ((float) v); };
        pan.valueFromTextFunction = [] (const juce::String& t)
        {
            const auto v = t.retainCharacters ("0123456789").getDoubleValue() / 100.0;
            return t.trim().startsWithIgnoreCase ("i") ? -v : v;
        };
        gain.onValueChange = [this] { panel.editor.setGainDb (i, (float) gain.getValue()); panel.showState(); };
        pan.onValueChange = [this] { panel.editor.setPan (i, (float) pan.getValue()); panel.showState(); };
        show();
    }

    void show()
    {
        gain.setValue (panel.editor.getGainDb (i), juce::dontSendNotification);
        pan.setValue (panel.editor[i].pan, juce::dontSendNotification);
        gain.updateText(); // the value may not have changed, the text of a new row must
        pan.updateText();
    }

    void resized() override
    {
        const auto r = microphonepanel::layOutRow (getLocalBounds());
        name.setBounds (r.name);
        gain.setBounds (r.gain);
        pan.setBounds (r.pan);
    }

    MicrophonePanel& panel;
    const int i;
    juce::Label name;
    juce::Slider gain, pan;
};

MicrophonePanel::MicrophonePanel (const juce::File& kitFolder, std::function<void (const kitimport::ImportResult&)> applied)
    : editor (kitFolder), onApplied (std::move (applied))
{
    source.setJustificationType (juce::Justification::topLeft);
    source.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
    source.setMinimumHorizontalScale (0.6f);
    const auto from = editor.getSource();
    source.setText (! editor.hasTable() ? juce::String::fromUTF8 ("Este kit no tiene tabla de micrófonos (no es un kit de DrumGizmo importado).")
                    : from == juce::File() ? juce::String::fromUTF8 ("Importado sin el kit de origen: vuelve a importarlo para poder mezclarlo de nuevo.")
                                           : "Mezcla desde: " + from.getFullPathName(),
                    juce::dontSendNotification);
    addAndMakeVisible (source);

    headName.setText (juce::String::fromUTF8 ("Micrófono"), juce::dontSendNotification);
    headGain.setText ("Ganancia", juce::dontSendNotification);
    headPan.setText ("Panorama", juce::dontSendNotification);
    for (auto* l : { &headName, &headGain, &headPan })
    {
        l->setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
        addAndMakeVisible (l);
    }
    status.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
    status.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (status);
    addChildComponent (progress);

    for (int i = 0; i < editor.size(); ++i)
        rows.push_back (std::make_unique<Row> (*this, i));
    for (auto& row : rows)
        rowHolder.addAndMakeVisible (*row);
    viewport.setViewedComponent (&rowHolder, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    defaults.onClick = [this]
    {
        editor.resetToDefaults();
        for (auto& row : rows)
            row->show();
        showState();
    };
    apply.onClick = [this]
    {
        if (editor.apply())
        {
            done = 0.0;
            startTimerHz (15);
        }
        showState();
    };
    cancel.onClick = [this] { editor.cancelApply(); };
    for (auto* b : { &defaults, &apply, &cancel })
        addAndMakeVisible (b);
    showState();
    setSize (defaultWidth, defaultHeight);
}

MicrophonePanel::~MicrophonePanel()
{
    stopTimer();
}

void MicrophonePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (studio::palette::windowBackground));
    const auto l = microphonepanel::layOut (getLocalBounds());
    g.setColour (juce::Colour (studio::palette::rule));
    g.drawHorizontalLine (l.head.getBottom(), (float) l.head.getX(), (float) l.head.getRight());
}

void MicrophonePanel::resized()
{
    const auto l = microphonepanel::layOut (getLocalBounds());
    source.setBounds (l.source);
    const auto head = microphonepanel::layOutRow (l.head.withTrimmedRight (viewport.getScrollBarThickness()));
    headName.setBounds (head.name);
    headGain.setBounds (head.gain);
    headPan.setBounds (head.pan);
    viewport.setBounds (l.rows);
    const int width = l.rows.getWidth() - viewport.getScrollBarThickness();
    rowHolder.setSize (width, l.rowHeight * (int) rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, (int) i * l.rowHeight, width, l.rowHeight);
    status.setBounds (l.status);
    progress.setBounds (l.progress);
    defaults.setBounds (l.defaults);
    // "Aplicar" keeps the corner while no mix runs; "Cancelar" takes it during one.
    apply.setBounds (cancel.isVisible() ? l.apply : l.cancel);
    cancel.setBounds (l.cancel);
}

void MicrophonePanel::showState()
{
    const bool busy = editor.isApplying();
    progress.setVisible (busy);
    if (cancel.isVisible() != busy)
    {
        cancel.setVisible (busy);
        resized();
    }
    apply.setEnabled (! busy && editor.canApply());
    defaults.setEnabled (! busy && editor.size() > 0);
    for (auto& row : rows)
        row->setEnabled (! busy);
    if (busy)
        status.setText ("Mezclando las muestras de nuevo...", juce::dontSendNotification);
    else if (editor.isChanged())
        status.setText (juce::String::fromUTF8 ("Cambios sin aplicar: «Aplicar» mezcla de nuevo las muestras del kit."),
                        juce::dontSendNotification);
    else if (status.getText().startsWith ("Cambios") || status.getText().startsWith ("Mezclando"))
        status.setText ({}, juce::dontSendNotification);
}

void MicrophonePanel::timerCallback()
{
    done = editor.getApplyDone();
    if (auto result = editor.takeApplyResult())
    {
        stopTimer();
        status.setText (result->report.isEmpty() ? juce::String() : result->report[result->report.size() - 1],
                        juce::dontSendNotification);
        showState();
        if (result->succeeded() && onApplied)
            onApplied (*result);
    }
}

//==============================================================================
KitImportProgressPanel::KitImportProgressPanel (const juce::String& kitName, kitimport::BackgroundImport& j,
                                                std::function<void (const kitimport::ImportResult&)> finished)
    : job (j), onFinished (std::move (finished))
{
    title.setText ("Importando " + kitName + "...", juce::dontSendNotification);
    title.setMinimumHorizontalScale (0.6f);
    addAndMakeVisible (title);
    addAndMakeVisible (progress);
    cancel.onClick = [this]
    {
        job.cancel();
        cancel.setEnabled (false);
        title.setText ("Cancelando...", juce::dontSendNotification);
    };
    addAndMakeVisible (cancel);
    setSize (defaultWidth, defaultHeight);
    startTimerHz (15);
}

KitImportProgressPanel::~KitImportProgressPanel()
{
    stopTimer();
}

void KitImportProgressPanel::resized()
{
    auto area = getLocalBounds().reduced (14);
    title.setBounds (area.removeFromTop (26));
    area.removeFromTop (8);
    progress.setBounds (area.removeFromTop (22));
    area.removeFromTop (12);
    cancel.setBounds (area.removeFromTop (30).removeFromRight (130));
}

void KitImportProgressPanel::timerCallback()
{
    done = job.getDone();
    if (auto result = job.takeResult())
    {
        stopTimer();
        if (onFinished)
            onFinished (*result); // may delete this panel's window: nothing after it
    }
}
