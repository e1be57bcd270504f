#pragma once

#include <juce_core/juce_core.h>

/** "audio-v4.xml": the audio device manager's own saved state (root `DEVICESETUP`) with
    attributes of the program: "master" (drum master volume), "hiHatCC4" (the "Pedal CC4"
    switch) and "cymbalChoke" (the "Ahogar platillos" switch; a file without it reads as
    on). Message thread only. */
struct AudioSettings
{
    static constexpr double defaultMaster = 0.35;

    /** The parsed root, to hand to the device manager; null when the file is missing or
        malformed. */
    std::unique_ptr<juce::XmlElement> deviceState;
    double master = defaultMaster; // clamped to 0..1
    bool hiHatCC4 = true;
    bool cymbalChoke = true;

    /** The saved state to open the device from: deviceState when it names a device type,
        else null, so that the default device opens. A bare `DEVICESETUP` (written while the
        device manager had no state to give) names none, and the framework would take it
        as the choice of no device at all. */
    const juce::XmlElement* deviceStateToOpen() const noexcept;

    /** Reads the file; every value falls back to its default when absent. */
    static AudioSettings read (const juce::File& file);

    /** Writes a copy of deviceState (a bare `DEVICESETUP` when null, as the device manager
        gives nothing until a setting has been chosen) with "master", "hiHatCC4" and
        "cymbalChoke" set. Returns whether the file was written. */
    static bool save (const juce::File& file, const juce::XmlElement* deviceState, double master, bool hiHatCC4,
                      bool cymbalChoke = true);
};
