#include "ui/AudioDeviceNote.h"

#include <gtest/gtest.h>

TEST (AudioDeviceNote, LatencyIsTheWholeOutputPathAndNeverLessThanTheBuffer)
{
    struct Case
    {
        double rate;
        int buffer, reported;
        const char* expected;
    };
    const Case cases[] = {
        { 48000.0, 480, 610, "Latencia de salida: 12.7 ms (búfer 10.0 ms + 2.7 ms del dispositivo)" },
        { 48000.0, 128, 128, "Latencia de salida: 2.7 ms (el búfer; el dispositivo no informa de más)" },
        { 44100.0, 256, 0, "Latencia de salida: 5.8 ms (el búfer; el dispositivo no informa de más)" },
        { 0.0, 256, 300, "Sin salida de audio" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (audiodevicenote::latencyText (c.rate, c.buffer, c.reported), juce::String::fromUTF8 (c.expected));
}

TEST (AudioDeviceNote, FailureSaysWhyInOneLineAndInSpanish)
{
    EXPECT_EQ (audiodevicenote::failureReason ("Can't open the audio device!\n\nNo se pudo abrir el dispositivo de salida."),
               "No se pudo abrir el dispositivo de audio. No se pudo abrir el dispositivo de salida.");
    EXPECT_EQ (audiodevicenote::failureReason ("No such device: Altavoces"), "No existe el dispositivo Altavoces");
    EXPECT_TRUE (audiodevicenote::failureReason ("").startsWith ("el sistema no ofrece este dispositivo"));
#if JUCE_WINDOWS
    EXPECT_TRUE (audiodevicenote::driverAdvice().contains ("Sin ASIO"));
#else
    EXPECT_TRUE (audiodevicenote::driverAdvice().contains ("JACK"));
#endif
}
