#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** The program's own JACK device type, in place of the framework's (which has no MIDI).
    Type name "JACK"; one client, "Tiskalon Studio", with an output port out_N for every
    input port of the chosen output client (out_1 and out_2 for the system playback
    ports), connected to them when the device opens, as the framework's does; and a
    MIDI input port "midi_in", whose events reach the audio callback in the same process
    cycle through CycleMidiSource, each with its frame. Every physical MIDI capture port
    is connected to midi_in when the device opens; connections made elsewhere are left
    alone, and those of midi_in are made again when the device is opened anew.
    When the server stops, the device says so to the device manager, which closes it. */
namespace jackdevice
{
constexpr const char* typeName = "JACK";
constexpr const char* clientName = "Tiskalon Studio";
constexpr const char* midiPortName = "midi_in";

std::unique_ptr<juce::AudioIODeviceType> createDeviceType();

/** The name JACK gave the device's client ("Tiskalon Studio", or "Tiskalon Studio-01" for a
    second instance); empty for other devices and without a client. */
juce::String clientNameOf (juce::AudioIODevice* device);
} // namespace jackdevice
