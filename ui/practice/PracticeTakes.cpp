#include "ui/practice/PracticeTakes.h"

#include "session/TakesService.h"
#include "theme/Palette.h"
#include "theme/Theme.h"
#include "ui/ControlCallbacks.h"

PracticeTakes::PracticeTakes (TakesService& takesToUse) : takes (takesToUse)
{
    recordButton.onClick = [this]
    {
        takes.toggleRecording();
        showState();
    };
    listButton.onClick = [this]
    {
        if (onOpenList)
            onOpenList();
    };
    listButton.setTooltip ("Tomas grabadas: escuchar, renombrar, borrar, exportar");
    list.setModel (this);
    list.setRowHeight (22);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (studio::palette::listBackground));
    addAndMakeVisible (recordButton);
    addAndMakeVisible (listButton);
    addAndMakeVisible (list);
    showState();
}

PracticeTakes::~PracticeTakes()
{
    controlcallbacks::disconnect (*this);
    list.setModel (nullptr);
}

void PracticeTakes::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (studio::palette::outline));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 6.0f, 1.0f);
    g.setColour (juce::Colour (studio::palette::textDim));
    g.setFont (studio::textFont (15.0f));
    g.drawText ("Tomas", getLocalBounds().reduced (10, 6).removeFromTop (24), juce::Justification::centredLeft, true);
}

void PracticeTakes::resized()
{
    auto r = getLocalBounds().reduced (8, 6);
    auto top = r.removeFromTop (24);
    listButton.setBounds (top.removeFromRight (std::min (66, top.getWidth())));
    top.removeFromRight (std::min (5, top.getWidth()));
    recordButton.setBounds (top.removeFromRight (std::min (96, std::max (0, top.getWidth() - 60))));
    r.removeFromTop (std::min (6, r.getHeight()));
    list.setBounds (r);
}

void PracticeTakes::showState()
{
    const bool on = takes.isRecording();
    recordButton.setButtonText (on ? juce::String::fromUTF8 ("\u25cf Grabando") : juce::String ("Grabar"));
    recordButton.setColour (juce::TextButton::buttonColourId,
                            juce::Colour (on ? studio::palette::red : studio::palette::widgetBackground));
    recordButton.setColour (juce::TextButton::textColourOffId,
                            juce::Colour (on ? studio::palette::light : studio::palette::red));
}

void PracticeTakes::refresh()
{
    auto* c = &takes;
    if (c->getVersion() == seenVersion)
        return;
    seenVersion = c->getVersion();
    showState();
    list.updateContent();
    list.repaint();
}

int PracticeTakes::getNumRows()
{
    return (int) takes.getTakes().size();
}

void PracticeTakes::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto* c = &takes;
    if (row < 0 || row >= (int) c->getTakes().size())
        return;
    const auto& take = c->getTakes()[(size_t) row];
    if (selected)
        g.fillAll (juce::Colour (studio::palette::active));
    g.setFont (studio::textFont (13.0f));
    g.setColour (juce::Colour (take.damaged ? studio::palette::red : studio::palette::text));
    auto r = juce::Rectangle<int> (0, 0, width, height).reduced (6, 0);
    const auto date = takelist::dateText (take.date);
    const auto rest = take.damaged ? juce::String::fromUTF8 ("dañada")
                                   : takelist::lengthText (take.lengthSeconds) + "  " + takelist::timingText (take);
    g.drawFittedText (date, r.removeFromLeft (std::min (118, r.getWidth())), juce::Justification::centredLeft, 1, 1.0f);
    g.setColour (juce::Colour (take.damaged ? studio::palette::red : studio::palette::textDim));
    g.drawFittedText (rest, r, juce::Justification::centredLeft, 1, 1.0f);
}

void PracticeTakes::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    auto* c = &takes;
    if (row >= 0 && row < (int) c->getTakes().size())
        c->play (c->getTakes()[(size_t) row]);
}
