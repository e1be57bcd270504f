#pragma once

#include "kits/MicrophoneEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace microphonepanel
{
/** Where the "Micrófonos" window's parts go: the source line at the top, the table's
    head and its rows (in a viewport when they do not all fit), and at the bottom the
    progress line and the buttons. */
struct Layout
{
    juce::Rectangle<int> source, head, rows, status, progress;
    juce::Rectangle<int> defaults, apply, cancel;
    int rowHeight = 28;
};

Layout layOut (juce::Rectangle<int> bounds);

/** One row of the table: the channel's name, its gain and its pan. */
struct RowLayout
{
    juce::Rectangle<int> name, gain, pan;
};

RowLayout layOutRow (juce::Rectangle<int> row);

/** "-6,0 dB", "fuera" for a microphone left out. */
juce::String gainText (float db);
/** "C", "I 40", "D 80" (izquierda, derecha, as a percentage). */
juce::String panText (float pan);
} // namespace microphonepanel

/** The "Micrófonos" window's content: the microphone table of the playing DrumGizmo kit,
    its gain and pan sliders wired to a drumgizmo::MicrophoneEditor, and "Aplicar", which
    mixes the kit again on a worker while a bar shows how far it has come. When the mix is
    done, onApplied gets the result (the page then reloads the kit as in a kit change).
    Message thread only. */
class MicrophonePanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int defaultWidth = 580, defaultHeight = 600;

    MicrophonePanel (const juce::File& kitFolder, std::function<void (const kitimport::ImportResult&)> onApplied);
    ~MicrophonePanel() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    const drumgizmo::MicrophoneEditor& getEditor() const noexcept { return editor; }

private:
    struct Row;
    void timerCallback() override;
    void showState();

    drumgizmo::MicrophoneEditor editor;
    std::function<void (const kitimport::ImportResult&)> onApplied;
    juce::Label source, headName, headGain, headPan, status;
    juce::Viewport viewport;
    juce::Component rowHolder;
    std::vector<std::unique_ptr<Row>> rows;
    double done = 0.0;
    juce::ProgressBar progress { done };
    juce::TextButton defaults { "Predeterminados" }, apply { "Aplicar" }, cancel { "Cancelar" };

    JUCE_DECLARE_NON_COPYABLE (MicrophonePanel)
};

/** The window content shown while a kit is imported on a worker: what is imported, a bar
    of how far it has come and "Cancelar". It watches the job from a timer; onFinished gets
    the result once the job is done (cancelled included). Message thread only. */
class KitImportProgressPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int defaultWidth = 460, defaultHeight = 130;

    KitImportProgressPanel (const juce::String& kitName, kitimport::BackgroundImport& job,
                            std::function<void (const kitimport::ImportResult&)> onFinished);
    ~KitImportProgressPanel() override;

    void resized() override;

private:
    void timerCallback() override;

    kitimport::BackgroundImport& job;
    std::function<void (const kitimport::ImportResult&)> onFinished;
    juce::Label title;
    double done = 0.0;
    juce::ProgressBar progress { done };
    juce::TextButton cancel { "Cancelar" };

    JUCE_DECLARE_NON_COPYABLE (KitImportProgressPanel)
};
