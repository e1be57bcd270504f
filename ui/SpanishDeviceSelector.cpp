#include "ui/SpanishDeviceSelector.h"

#include "ui/FrameworkTexts.h"

#include <algorithm>

/** The rows of the selector's channel list, drawn as the framework draws them but with
    the channel names in Spanish; clicks and keys go to the framework's own rows, which
    switch the channels. The selector lists stereo pairs of output channels only. */
class SpanishDeviceSelector::ChannelRows : public juce::ListBoxModel
{
public:
    ChannelRows (juce::ListBox& box, juce::ListBoxModel& framework, juce::AudioDeviceManager& manager)
        : box (box), framework (framework), manager (manager)
    {
    }

    juce::ListBoxModel& frameworkRows() { return framework; }

    int getNumRows() override { return framework.getNumRows(); }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool) override
    {
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr)
            return;
        juce::StringArray names;
        for (const auto& name : device->getOutputChannelNames())
            names.add (frameworktexts::spanishChannelName (name));
        const auto pairs = frameworktexts::channelPairs (names);
        if (! juce::isPositiveAndBelow (row, pairs.size()))
            return;

        g.fillAll (box.findColour (juce::ListBox::backgroundColourId));
        const auto channels = manager.getAudioDeviceSetup().outputChannels;
        const bool enabled = channels[row * 2] || channels[row * 2 + 1];
        const auto x = box.getRowHeight();
        const auto tick = (float) height * 0.75f;
        box.getLookAndFeel().drawTickBox (g, box, (float) x - tick, ((float) height - tick) * 0.5f, tick, tick, enabled,
                                          true, true, false);
        g.setColour (box.findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (enabled ? 1.0f : 0.6f));
        g.setFont ((float) height * 0.6f);
        g.drawText (pairs[row], x + 5, 0, width - x - 5, height, juce::Justification::centredLeft, true);
    }

    void listBoxItemClicked (int row, const juce::MouseEvent& e) override { framework.listBoxItemClicked (row, e); }
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override
    {
        framework.listBoxItemDoubleClicked (row, e);
    }
    void returnKeyPressed (int row) override { framework.returnKeyPressed (row); }

private:
    juce::ListBox& box;
    juce::ListBoxModel& framework;
    juce::AudioDeviceManager& manager;
};

SpanishDeviceSelector::SpanishDeviceSelector (juce::AudioDeviceSelectorComponent& s, juce::AudioDeviceManager& m)
    : selector (s), manager (m)
{
    manager.addChangeListener (this);
    apply();
}

SpanishDeviceSelector::~SpanishDeviceSelector()
{
    manager.removeChangeListener (this);
    // The lists that are still there get their own rows back before ours go.
    for (auto& r : channelRows)
        if (r.box != nullptr && r.box->getModel() == r.rows.get())
            r.box->setModel (&r.rows->frameworkRows());
}

void SpanishDeviceSelector::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The selector rebuilds its lists on the same message; ours runs after it.
    triggerAsyncUpdate();
}

void SpanishDeviceSelector::apply()
{
    // Rows of lists the selector has deleted since are forgotten.
    channelRows.erase (std::remove_if (channelRows.begin(), channelRows.end(), [] (const Rows& r) { return r.box == nullptr; }),
                       channelRows.end());
    visit (selector);
}

void SpanishDeviceSelector::visit (juce::Component& c)
{
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
    {
        // Read before the change: a box whose shown text differs from its item's
        // counts as having none chosen.
        const auto chosen = combo->getSelectedId();
        bool shownChanged = false;
        for (int i = 0; i < combo->getNumItems(); ++i)
        {
            const auto text = combo->getItemText (i);
            const auto spanish = frameworktexts::spanishBufferSize (text);
            if (spanish != text)
            {
                combo->changeItemText (combo->getItemId (i), spanish);
                shownChanged = shownChanged || (chosen != 0 && combo->getItemId (i) == chosen);
            }
        }
        if (shownChanged)
            combo->setSelectedId (chosen, juce::dontSendNotification);
    }
    // With MIDI left out of the selector, its lists are the channel lists.
    if (auto* box = dynamic_cast<juce::ListBox*> (&c))
    {
        const auto known = std::any_of (channelRows.begin(), channelRows.end(),
                                        [box] (const Rows& r) { return r.box == box; });
        if (auto* model = box->getModel(); model != nullptr && ! known)
        {
            channelRows.push_back (Rows { box, std::make_unique<ChannelRows> (*box, *model, manager) });
            box->setModel (channelRows.back().rows.get());
        }
    }
    for (auto* child : c.getChildren())
        visit (*child);
}
