#include "ui/AudioDeviceNote.h"

namespace audiodevicenote
{
juce::String driverAdvice()
{
#if JUCE_WINDOWS
    return juce::String::fromUTF8 (
        "Sin ASIO: su kit de desarrollo no es software libre y no está en Debian, de donde sale todo lo "
        "que este programa usa. La menor latencia la dan \"Windows Audio (Low Latency Mode)\" y "
        "\"Windows Audio (Exclusive Mode)\" con el búfer más pequeño que suene sin cortes (de 128 a 256 "
        "muestras); DirectSound añade decenas de milisegundos.");
#else
    return juce::String::fromUTF8 (
        "ASIO es un controlador de Windows. En Linux la menor latencia la da JACK con un búfer pequeño "
        "(de 64 a 256 muestras); ALSA directo deja el dispositivo solo para este programa.");
#endif
}

juce::String latencyText (double sampleRate, int bufferSize, int reportedOutputLatency)
{
    if (sampleRate <= 0.0 || bufferSize <= 0)
        return "Sin salida de audio";
    const auto ms = [sampleRate] (int frames) { return juce::String (frames * 1000.0 / sampleRate, 1) + " ms"; };
    const auto buffer = ms (bufferSize);
    if (reportedOutputLatency <= bufferSize)
        return juce::String::fromUTF8 ("Latencia de salida: ") + buffer
               + juce::String::fromUTF8 (" (el búfer; el dispositivo no informa de más)");
    return juce::String::fromUTF8 ("Latencia de salida: ") + ms (reportedOutputLatency) + juce::String::fromUTF8 (" (búfer ")
           + buffer + " + " + ms (reportedOutputLatency - bufferSize) + " del dispositivo)";
}

juce::String failureReason (const juce::String& driverMessage)
{
    auto text = driverMessage.trim();
    if (text.isEmpty())
        return juce::String::fromUTF8 ("el sistema no ofrece este dispositivo en ese modo (puede que otro programa lo "
                                       "use en exclusiva, o que el modo no admita su formato)");
    // The device manager's own texts, which the framework does not translate.
    text = text.replace ("Can't open the audio device!", "No se pudo abrir el dispositivo de audio.")
               .replace ("No such device: ", "No existe el dispositivo ");
    return text.replace ("\r", " ").replace ("\n", " ").replace ("  ", " ").trim();
}
} // namespace audiodevicenote
