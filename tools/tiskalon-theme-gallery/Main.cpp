// Renders the theme's controls, chips, sliders, icons and text samples into one
// PNG, so the drawing can be looked at without starting the program:
//   tiskalon-theme-gallery out.png [scale]
#include "core/CommandLine.h"
#include "theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
class Gallery : public juce::Component
{
public:
    Gallery ()
    {
        const char* ids[] = {"ui-icon-play", "ui-icon-play", "ui-icon-stop", "ui-icon-file",  "ui-icon-folder",
                             "ui-icon-sound", "ui-icon-mix", "ui-icon-fx",  "ui-icon-cymbal", "ui-icon-preset",
                             "ui-icon-loop", "ui-icon-prev", "ui-icon-next", "ui-icon-star",  "ui-icon-midi",
                             "ui-icon-kit",  "ui-icon-options"};
        const char* captions[] = {"Play",   "Pausa",    "Stop",     "Abrir audio",  "Carpeta",  "Escuchar",
                                  "Mezclador", "Efectos", "Platillos", "Presets",     "Tempo y loop", "Anterior",
                                  "Siguiente", "Favorito", "Ver MIDI", "Kit",         "Opciones"};
        for (size_t i = 0; i < std::size (ids); ++i)
            addButton (juce::String::fromUTF8 (captions[i]), ids[i]);

        addButton ("Mapear MIDI", "mapping-idle");
        addButton ("Golpea: Tarola", "mapping-active");
        addButton ("", "ui-glyph-refresh");
        addButton ("Primario", "").setColour (juce::TextButton::buttonColourId, juce::Colour (0xFFF7F7F7));
        buttons.getLast ()->setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF18181A));
        addButton ("Tocar", "").getProperties ().set ("studioStyle", 2);
        buttons.getLast ()->setToggleState (true, juce::dontSendNotification);
        addButton ("Practicar", "").getProperties ().set ("studioStyle", 2);
        addButton ("Desactivado", "ui-icon-file").setEnabled (false);
        addButton ("Estrecho", "ui-icon-file"); // too narrow for the icon: falls back to text

        for (int i = 0; i < 2; ++i)
        {
            auto* t = toggles.add (new juce::ToggleButton ("Pedal CC4"));
            t->setComponentID ("ui-cc4");
            t->setToggleState (i == 1, juce::dontSendNotification);
            addAndMakeVisible (t);
        }

        search.setComponentID ("library-search");
        search.setTextToShowWhenEmpty ("Buscar canciones", juce::Colour (0xFFBCBCC2));
        search.setIndents (24, 4);
        addAndMakeVisible (search);

        combo.addItem ("Studio Default", 1);
        combo.addItem (juce::String::fromUTF8 ("Batería acústica"), 2);
        combo.setSelectedId (2, juce::dontSendNotification);
        addAndMakeVisible (combo);
        emptyCombo.setTextWhenNothingSelected ("Dispositivo MIDI");
        addAndMakeVisible (emptyCombo);
        flatCombo.addItem ("4/4", 1);
        flatCombo.setSelectedId (1, juce::dontSendNotification);
        flatCombo.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (flatCombo);

        const std::pair<int, const char*> chips[] = {
            {1, "Sin golpes"}, {2, "120 BPM"}, {3, "MIDI conectado: TD-17"}, {0, u8"Reverberaci\u00f3n (sala)"}};
        for (const auto& [kind, text] : chips)
        {
            auto* l = labels.add (new juce::Label ({}, juce::String::fromUTF8 (text)));
            l->getProperties ().set ("studioChip", kind);
            l->setFont (studio::textFont (15.0f));
            addAndMakeVisible (l);
        }

        for (const char* id : {"transport-progress", "inspector-slider", ""})
        {
            auto* s = sliders.add (new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight));
            s->setComponentID (id);
            s->setRange (0.0, 100.0);
            s->setValue (40.0);
            addAndMakeVisible (s);
        }
        sliders.getLast ()->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        auto* atMin = sliders.add (new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox));
        atMin->setComponentID ("transport-progress");
        atMin->setRange (0.0, 100.0);
        atMin->setValue (0.0);
        addAndMakeVisible (atMin);
    }

    juce::TextButton& addButton (const juce::String& caption, const juce::String& id)
    {
        auto* b = buttons.add (new juce::TextButton (caption));
        b->setComponentID (id);
        addAndMakeVisible (b);
        return *b;
    }

    void resized () override
    {
        int x = 10, y = 10;
        for (auto* b : buttons)
        {
            const int w = b->getComponentID () == "ui-glyph-refresh" ? 34 : b->getButtonText () == "Estrecho" ? 40 : 130;
            if (x + w > getWidth () - 10)
            {
                x = 10;
                y += 44;
            }
            b->setBounds (x, y, w, 34);
            x += w + 8;
        }
        y += 50;
        toggles[0]->setBounds (10, y, 140, 34);
        toggles[1]->setBounds (160, y, 140, 34);
        search.setBounds (310, y, 240, 32);
        combo.setBounds (560, y, 200, 32);
        emptyCombo.setBounds (770, y, 200, 32);
        flatCombo.setBounds (980, y, 90, 32);
        y += 44;
        x = 10;
        for (auto* l : labels)
        {
            l->setBounds (x, y, 220, 28);
            x += 230;
        }
        y += 40;
        sliders[0]->setBounds (10, y, 340, 30);
        sliders[1]->setBounds (360, y, 300, 46);
        sliders[2]->setBounds (670, y, 200, 30);
        sliders[3]->setBounds (880, y, 200, 30);
        iconsTop = y + 60;
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
        const char* names[] = {"play", "stop",   "file", "folder", "sound", "mix",    "options", "fx",     "kit",
                               "cymbal", "preset", "loop", "prev",   "next",  "star",   "search",  "refresh", "midi"};
        float x = 10.0f;
        for (const char* n : names)
        {
            studio::drawIcon (g, n, {x, (float)iconsTop, 11.0f, 11.0f}, juce::Colour (0xFFF2F2F3));
            studio::drawIcon (g, n, {x + 14.0f, (float)iconsTop, 12.0f, 12.0f}, juce::Colour (0xFFF2F2F3));
            studio::drawIcon (g, n, {x + 30.0f, (float)iconsTop - 6.0f, 24.0f, 24.0f}, juce::Colour (0xFFF2F2F3));
            x += 60.0f;
        }
        studio::drawIcon (g, "play", {x, (float)iconsTop - 6.0f, 24.0f, 24.0f}, juce::Colour (0xFFF2F2F3), true);

        g.setColour (juce::Colour (0xFFF2F2F3));
        const auto sample = juce::String::fromUTF8 (
            u8"\u00bfBater\u00eda? \u00a1M\u00fasica! Pista de acompa\u00f1amiento \u00b7 Reverberaci\u00f3n "
            u8"\u21bb \u2192 \u2014 \u2026 \u00d7 \u00b1 \u2212 \u2264 \u2605");
        int y = iconsTop + 34;
        for (const auto& font : {studio::textFont (15.0f), studio::themeFont (15.0f), studio::textFont (22.0f, "Bold"),
                                 studio::monoFont (14.0f)})
        {
            g.setFont (font);
            g.drawText (sample, 10, y, getWidth () - 20, (int)font.getHeight () + 8, juce::Justification::centredLeft);
            y += (int)font.getHeight () + 10;
        }
    }

private:
    juce::OwnedArray<juce::TextButton> buttons;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::Slider> sliders;
    juce::TextEditor search;
    juce::ComboBox combo, emptyCombo, flatCombo;
    int iconsTop = 0;
};
} // namespace

int main (int argc, char** argv)
{
    const commandline::Utf8Console console;
    const auto args = commandline::arguments (argc, argv);
    if (args.size() != 1 && args.size() != 2)
    {
        std::cerr << "usage: tiskalon-theme-gallery out.png [scale]\n";
        return 2;
    }
    const float scale = args.size() == 2 ? juce::jlimit (0.5f, 4.0f, args[1].getFloatValue()) : 1.0f;
    juce::ScopedJuceInitialiser_GUI gui;
    int result = 1;
    {
        studio::Theme theme;
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);
        {
            Gallery gallery;
            gallery.setSize (1120, 470);
            const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds (), true, scale);
            juce::File out (juce::File::getCurrentWorkingDirectory ().getChildFile (args[0]));
            out.deleteFile ();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat png;
            if (stream.openedOk () && png.writeImageToStream (image, stream))
                result = 0;
            else
                std::cerr << "cannot write " << args[0] << "\n";
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    return result;
}
