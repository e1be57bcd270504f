#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** "practice.xml": the stored values of the session's transport (session/TransportModel), as
    one `practice` element. The model brings values read from it into range and onto the
    controls' step grid; a list id that names no item simply selects nothing. Message
    thread only. */
struct PracticeSettings
{
    double speed = 100.0; // percent
    double bpm = 120.0;
    double volume = 0.25; // click volume 0..1
    int count = 1;        // count-in list id
    int signature = 4;    // bar list id = beats per bar
    bool metroFollow = false;
    bool accent = true;
    bool keepPitch = false; // "Tono fijo"; files written before it lack the attribute
    bool drumStemsMuted = false; // "Sin batería": song folders play without their drum stems

    /** The file's values, each absent one at its default; nothing when the file is
        missing or malformed, so the controls keep what they have. */
    static std::optional<PracticeSettings> read (const juce::File& file);

    /** Writes the whole file. Returns whether it was written. */
    bool save (const juce::File& file) const;

    bool operator== (const PracticeSettings& other) const noexcept;
};
