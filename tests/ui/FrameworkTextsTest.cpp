#include "session/StudioDeviceManager.h"
#include "ui/FrameworkTexts.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

namespace
{
/** Every English key of the translation, read back from its own text. */
juce::StringArray englishKeys()
{
    juce::StringArray keys;
    for (const auto& line : juce::StringArray::fromLines (frameworktexts::spanishMappings()))
        if (line.startsWithChar ('"'))
            keys.add (line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
    return keys;
}

void collectTexts (juce::Component& c, juce::StringArray& texts)
{
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        texts.add (label->getText());
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        texts.add (button->getButtonText());
    for (auto* child : c.getChildren())
        collectTexts (*child, texts);
}

struct ScopedSpanish
{
    ScopedSpanish() { frameworktexts::install(); }
    ~ScopedSpanish() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};
} // namespace

TEST (FrameworkTexts, EveryMappingIsReadAndAnswersInSpanish)
{
    ScopedSpanish spanish;
    const auto keys = englishKeys();
    ASSERT_GT (keys.size(), 40);
    for (const auto& key : keys)
    {
        const auto translated = juce::translate (key);
        EXPECT_NE (translated, key == "No" ? juce::String ("x") : key) << key; // "No" is the same word
        EXPECT_TRUE (translated.isNotEmpty()) << key;
    }
    EXPECT_EQ (TRANS ("Cancel"), "Cancelar");
    EXPECT_EQ (TRANS ("Yes"), juce::String::fromUTF8 ("Sí"));
    // The placeholder the framework fills in is kept.
    EXPECT_TRUE (TRANS ("There's already a file called: FLNM").contains ("FLNM"));
}

TEST (FrameworkTexts, TheAudioDeviceSettingsShowNoEnglish)
{
    ScopedSpanish spanish;
    StudioDeviceManager manager; // the program's device types, as its audio window lists them
    manager.initialise (0, 2, nullptr, false);
    juce::AudioDeviceSelectorComponent selector (manager, 0, 0, 0, 2, false, false, true, false);
    selector.setSize (560, 420);

    juce::StringArray shown;
    collectTexts (selector, shown);
    const auto keys = englishKeys();
    for (const auto& text : shown)
    {
        if (text != "No")
        {
            EXPECT_FALSE (keys.contains (text)) << "English text shown: " << text;
        }
    }
    EXPECT_TRUE (shown.contains ("Tipo de dispositivo:")) << shown.joinIntoString (" | ");
}
