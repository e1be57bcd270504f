/*
 * Checks that the framework's English audio device texts come out in Spanish, first through the
 * plain text functions and then on a live selector. A fake stereo device with English channel
 * names goes into a device manager, the framework's selector is built on that manager, and
 * SpanishDeviceSelector is attached to both. The test reads the combo box texts by walking the
 * component tree, changes the buffer size through the manager, and reads them again once messages
 * have been pumped. Last, it switches the channel pair through the list's own model and looks for
 * the effect in the manager's setup.
 */
#include "support/MessagePump.h"
#include "support/OneOutputType.h"
#include "ui/FrameworkTexts.h"
#include "ui/SpanishDeviceSelector.h"

#include <gtest/gtest.h>

TEST (SpanishDeviceTexts, ChannelNamesPairsAndBufferSizes)
{
    // A name is translated only if it ends in a plain number: without one, or with a letter after
    // it as in "1x", it comes back unchanged.
    const std::pair<const char*, const char*> names[] = {
        { "Output channel 1", "Salida 1" }, { "Input channel 12", "Entrada 12" }, { "channel 3", "canal 3" },
        { "playback_1", "playback_1" },     { "Output channel", "Output channel" }, { "Output channel 1x", "Output channel 1x" },
    };
    for (const auto& [english, spanish] : names)
        EXPECT_EQ (frameworktexts::spanishChannelName (english), spanish) << english;

    // Neighbours are joined two by two and the second is cut to its number; 13 has no partner and
    // stays alone.
    EXPECT_EQ (frameworktexts::channelPairs ({ "Salida 1", "Salida 2", "Salida 11", "Salida 12", "Salida 13" }),
               juce::StringArray ({ "Salida 1 + 2", "Salida 11 + 12", "Salida 13" }));
    // Names of another form are paired too, but both are kept whole.
    EXPECT_EQ (frameworktexts::channelPairs ({ "system:playback_1", "system:playback_2" }),
               juce::StringArray ({ "system:playback_1 + system:playback_2" }));

    EXPECT_EQ (frameworktexts::spanishBufferSize ("480 samples (10.0 ms)"), "480 muestras (10.0 ms)");
    // Text that does not start with a number of samples passes through untouched, be it a sample
    // rate or a word in the number's place.
    EXPECT_EQ (frameworktexts::spanishBufferSize ("48000 Hz"), "48000 Hz");
    EXPECT_EQ (frameworktexts::spanishBufferSize ("some samples (x)"), "some samples (x)");
}

namespace
{
/** A stereo device named the way Windows Audio names its channels. */
class WindowsLikeDevice : public juce::AudioIODevice
{
public:
    WindowsLikeDevice() : juce::AudioIODevice ("Altavoces", "Prueba") {}
    juce::StringArray getOutputChannelNames() override { return { "Output channel 1", "Output channel 2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 480 }; }
    int getDefaultBufferSize() override { return 480; }
    // Takes whatever it is given and remembers the outputs and the size, which the getters below
    // report back. An empty string is how a JUCE device reports success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int size) override
    {
        active = outputs;
        buffer = size;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return buffer; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger active;
    int buffer = 480;
    bool opened = false;
};

// Collects, depth first, the shown text and then the item texts of every combo box at or below c.
// Both are needed, as a box can show a text that differs from its items.
void comboTexts (juce::Component& c, juce::StringArray& texts)
{
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
    {
        texts.add (combo->getText());
        for (int i = 0; i < combo->getNumItems(); ++i)
            texts.add (combo->getItemText (i));
    }
    for (auto* child : c.getChildren())
        comboTexts (*child, texts);
}

// Returns the first list box found depth first at or below c, or null if there is none.
juce::ListBox* findList (juce::Component& c)
{
    if (auto* box = dynamic_cast<juce::ListBox*> (&c))
        return box;
    for (auto* child : c.getChildren())
        if (auto* box = findList (*child))
            return box;
    return nullptr;
}
} // namespace

// The selector builds its buffer sizes and channel names without a translation, and
// builds them again after every change of the device: they stay in Spanish, and the
// channel list still switches the channels.
TEST (SpanishDeviceSelector, BufferSizesAndChannelsStaySpanishAcrossDeviceChanges)
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (
        std::make_unique<testsupport::OneOutputType> ("Prueba", [] { return new WindowsLikeDevice(); }));
    manager.setCurrentAudioDeviceType ("Prueba", true);
    ASSERT_EQ (manager.initialise (0, 2, nullptr, false), "");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    // No inputs, one to two outputs, no MIDI, channels as stereo pairs, and the advanced settings
    // in view. The pairs are why the list has one row for two channels.
    juce::AudioDeviceSelectorComponent selector (manager, 0, 0, 1, 2, false, false, true, false);
    selector.setSize (560, 420);
    // Declared after the selector and the manager, so it is destroyed before both.
    SpanishDeviceSelector spanish (selector, manager);

    // At 48000 Hz, 128 samples last 2.7 ms and 480 last 10.0 ms. The loop also rejects a single
    // English text left in any box.
    const auto check = [&] (const char* shownSize)
    {
        juce::StringArray texts;
        comboTexts (selector, texts);
        EXPECT_TRUE (texts.contains ("128 muestras (2.7 ms)")) << texts.joinIntoString (" | ");
        EXPECT_TRUE (texts.contains (shownSize)) << texts.joinIntoString (" | ");
        for (const auto& t : texts)
            EXPECT_FALSE (t.contains ("samples")) << t;
    };
    check ("480 muestras (10.0 ms)");

    auto setup = manager.getAudioDeviceSetup();
    setup.bufferSize = 128;
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
    // The manager announces a change through the message queue, so the selector rebuilds its
    // controls only while messages run.
    testsupport::pumpMessages (200);
    check ("128 muestras (2.7 ms)");

    auto* list = findList (selector);
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getModel()->getNumRows(), 1);
    // The key that switches a pair reaches the framework's own rows.
    list->getModel()->returnKeyPressed (0);
    // One key press clears both channels of the pair, and the next one sets both again.
    EXPECT_EQ (manager.getAudioDeviceSetup().outputChannels.countNumberOfSetBits(), 0);
    list->getModel()->returnKeyPressed (0);
    EXPECT_EQ (manager.getAudioDeviceSetup().outputChannels.countNumberOfSetBits(), 2);
}
