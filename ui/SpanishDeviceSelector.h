#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

/** Keeps in Spanish the texts of the framework's device selector that it builds without
    a translation: the buffer sizes ("480 samples (10.0 ms)") and the channel names the
    device gives ("Output channel 1 + 2"). For a selector without MIDI lists. The selector rebuilds its lists whenever the
    device changes; they are put in Spanish again once it has. Message thread. */
class SpanishDeviceSelector : private juce::ChangeListener, private juce::AsyncUpdater
{
public:
    SpanishDeviceSelector (juce::AudioDeviceSelectorComponent& selector, juce::AudioDeviceManager& manager);
    ~SpanishDeviceSelector() override;

    /** Puts what the selector shows now in Spanish (also done after each device change). */
    void apply();

private:
    class ChannelRows;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override { apply(); }
    void visit (juce::Component& c);

    juce::AudioDeviceSelectorComponent& selector;
    juce::AudioDeviceManager& manager;
    struct Rows
    {
        juce::Component::SafePointer<juce::ListBox> box;
        std::unique_ptr<ChannelRows> rows;
    };
    std::vector<Rows> channelRows;
};
