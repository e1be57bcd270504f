// The play page's settings files and presets: when they are read and written, and
// how the controls and the engine take their values. The files themselves are
// read and written by the plain classes under settings/.

#include "ui/PlayPage.h"

#include "core/AppDataFolder.h"
#include "core/SettingsFile.h"
#include "settings/AudioSettings.h"
#include "settings/MixerSettings.h"
#include "settings/Presets.h"
#include "settings/ViewModeSettings.h"
#include "ui/PresetsMenu.h"

namespace
{
// Moves values between the settings files, the controls and the engine, and applies presets to the
// session's mix. Mixer and audio values go through session, while the view mode is read and
// written here with its own file. loadAudioSettings and setUpPedalCC4 fill the two stored fields
// that saveAudioSettings writes, so a save before both have run would not carry the loaded values.
// Built-in presets and preset files take the same path: validate or look up, delete the mix
// windows, apply, save.
juce::File dataFile (const char* name)
{
    return appdata::appDataFile (name);
}
} // namespace

//==============================================================================
void PlayPage::loadMixerSettings()
{
    session.loadMixerSettings();
    session.loadVariations();
    // The kit row takes its variations from session, so this has to follow loadVariations.
    kitRow.showVariations (session.getVariations().kit);
}

void PlayPage::saveMixerSettings()
{
    session.saveMixerSettings();
}

//==============================================================================
AudioSettings PlayPage::loadAudioSettings()
{
    auto settings = session.readAudioSettings();
    drumVolumeSlider.setValue (settings.master, juce::dontSendNotification);
    // Read back from the slider instead of taken from settings.master, so the field and the engine
    // get the value as the slider's range and step have limited it.
    storedDrumVolume = drumVolumeSlider.getValue();
    engineControl.setMasterVolume ((float) storedDrumVolume);
    // Dragging changes the field and the engine at once but writes no file; the new volume is
    // stored by the next saveAudioSettings.
    drumVolumeSlider.onValueChange = [this]
    {
        storedDrumVolume = drumVolumeSlider.getValue();
        engineControl.setMasterVolume ((float) storedDrumVolume);
    };
    return settings;
}

void PlayPage::setUpPedalCC4 (bool on)
{
    pedalCC4Toggle.setToggleState (on, juce::dontSendNotification);
    storedPedalCC4 = on;
    engineControl.setHiHatCC4 (storedPedalCC4);
    pedalCC4Toggle.setTooltip ("Activar posicion continua del pedal CC4. Si tu modulo no envia CC4, se usan notas "
                               "42/46. Desactiva si el pedal no responde como esperas.");
    // Unlike the volume slider, a click here saves immediately, and that save also writes the
    // current drum volume.
    pedalCC4Toggle.onClick = [this]
    {
        storedPedalCC4 = pedalCC4Toggle.getToggleState();
        engineControl.setHiHatCC4 (storedPedalCC4);
        saveAudioSettings();
    };
}

void PlayPage::saveAudioSettings()
{
    session.saveAudioSettings (storedDrumVolume, storedPedalCC4);
}

//==============================================================================
//==============================================================================
void PlayPage::loadViewMode()
{
    referenceView = ViewModeSettings::readPrefersReferenceView (dataFile (appdata::viewModeFile));
}

void PlayPage::saveViewMode()
{
    ViewModeSettings::saveViewMode (dataFile (appdata::viewModeFile), referenceView);
}

//==============================================================================
void PlayPage::showPresetsMenu()
{
    // The menu answers after this method has returned. The safe pointer becomes null if the page
    // is destroyed meanwhile, and the answer is then dropped.
    presets::createPresetsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetsButton),
                                                [safe = juce::Component::SafePointer<PlayPage> (this)] (int result)
                                                {
                                                    if (safe != nullptr)
                                                        safe->handlePresetsMenuResult (result);
                                                });
}

void PlayPage::handlePresetsMenuResult (int menuId)
{
    // The built-in presets are recognised as a range, so their ids must stay contiguous with no
    // other menu item's id between them. A menu dismissed without a choice gives 0, which matches
    // no item.
    if (menuId >= presets::modernMetal && menuId <= presets::practicePlayAlong)
        applyBuiltInPreset (menuId);
    else if (menuId == presets::saveJson)
        launchPresetSaveChooser();
    else if (menuId == presets::loadJson)
        launchPresetLoadChooser();
    else if (menuId == presets::openLibrary)
        presets::presetsFolder().revealToUser();
}

void PlayPage::applyBuiltInPreset (int menuId)
{
    const auto preset = presets::builtInPreset (menuId);

    // An id without a preset leaves the windows, the mix and the status text as they were.
    if (! preset)
        return;

    // Deleted rather than hidden, so the next opening builds the panels from the new mix.
    deleteMixWindows();
    session.applyPreset (*preset);
    saveMixerSettings();
    statusLine.setText (presets::appliedText, juce::dontSendNotification);
}

// Validation comes before any change, so a false result means that the mix, the open windows and
// the saved settings are untouched.
bool PlayPage::applyPresetValue (const juce::var& value)
{
    const auto preset = presets::validatePreset (value);

    if (! preset)
        return false;

    deleteMixWindows();
    session.applyPreset (*preset);
    saveMixerSettings();
    return true;
}

void PlayPage::launchPresetSaveChooser()
{
    // Held in a member because launchAsync returns at once and the chooser must live until its
    // callback has run.
    presetChooser = std::make_unique<juce::FileChooser> ("Guardar preset", presets::presetsFolder(), "*.json", true);
    presetChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                    juce::FileBrowserComponent::warnAboutOverwriting,
                                [safe = juce::Component::SafePointer<PlayPage> (this)] (const juce::FileChooser& chooser)
                                {
                                    // A cancelled dialog yields an empty File, which is skipped,
                                    // so cancelling shows no error.
                                    if (safe != nullptr && chooser.getResult() != juce::File())
                                        safe->savePresetTo (chooser.getResult());
                                });
}

void PlayPage::launchPresetLoadChooser()
{
    // Shares its member with the save dialog, so launching one chooser destroys the other.
    presetChooser = std::make_unique<juce::FileChooser> ("Cargar preset", presets::presetsFolder(), "*.json", true);
    presetChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [safe = juce::Component::SafePointer<PlayPage> (this)] (const juce::FileChooser& chooser)
                                {
                                    if (safe != nullptr && chooser.getResult() != juce::File())
                                        safe->loadPresetFrom (chooser.getResult());
                                });
}

void PlayPage::savePresetTo (const juce::File& chosen)
{
    // The mix is read when the file has been chosen, so changes made while the dialog was open are
    // included.
    const bool ok = presets::savePresetFile (chosen, session.getMix().getPreset());
    statusLine.setText (ok ? presets::okText : presets::errorText, juce::dontSendNotification);
}

void PlayPage::loadPresetFrom (const juce::File& chosen)
{
    // The guarded reader: the framework's JSON parser recurses once per level, and a
    // FIFO chosen as the file would block its open.
    const auto parsed = settings::parseJson (settings::loadText (chosen, presets::maxFileBytes), presets::maxJsonDepth);
    // The parsed value is dereferenced only if parsing succeeded. A file that parses but fails
    // validation ends in the same error text.
    const bool ok = parsed && applyPresetValue (*parsed);

    statusLine.setText (ok ? presets::okText : presets::errorText, juce::dontSendNotification);
}
