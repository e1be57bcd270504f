#include "ui/FrameworkTexts.h"

#include <cstring>
#include <utility>

namespace frameworktexts
{
juce::String spanishMappings()
{
    return juce::String::fromUTF8 (R"texts(language: Español
countries: es
"Open" = "Abrir"
"Save" = "Guardar"
"Choose" = "Elegir"
"Cancel" = "Cancelar"
"OK" = "Aceptar"
"Yes" = "Sí"
"No" = "No"
"file:" = "archivo:"
"Go up to parent directory" = "Subir a la carpeta superior"
"New Folder" = "Nueva carpeta"
"Create Folder" = "Crear carpeta"
"Please enter the name for the folder" = "Escribe el nombre de la carpeta"
"Couldn't create the folder!" = "¡No se pudo crear la carpeta!"
"File already exists" = "El archivo ya existe"
"There's already a file called: FLNM" = "Ya hay un archivo llamado: FLNM"
"Are you sure you want to overwrite it?" = "¿Quieres reemplazarlo?"
"Overwrite" = "Reemplazar"
"Choose a new file" = "Elegir un archivo"
"Choose a new directory" = "Elegir una carpeta"
"(no recently selected files)" = "(ningún archivo reciente)"
"change..." = "cambiar..."
"Add a folder..." = "Añadir una carpeta..."
"Change folder..." = "Cambiar de carpeta..."
"Home folder" = "Carpeta personal"
"Desktop" = "Escritorio"
"Documents" = "Documentos"
"Music" = "Música"
"Pictures" = "Imágenes"
"Hard Drive" = "Disco duro"
"CD/DVD drive" = "Unidad de CD/DVD"
"Cut" = "Cortar"
"Copy" = "Copiar"
"Paste" = "Pegar"
"Delete" = "Borrar"
"Select All" = "Seleccionar todo"
"Undo" = "Deshacer"
"Redo" = "Rehacer"
"Audio device type:" = "Tipo de dispositivo:"
"Device:" = "Dispositivo:"
"Output:" = "Salida:"
"Input:" = "Entrada:"
"Sample rate:" = "Frecuencia de muestreo:"
"Audio buffer size:" = "Tamaño del búfer:"
"Active output channels:" = "Canales de salida activos:"
"Active input channels:" = "Canales de entrada activos:"
"(no audio output channels found)" = "(no hay canales de salida)"
"(no audio input channels found)" = "(no hay canales de entrada)"
"Test" = "Probar"
"Plays a test tone" = "Reproduce un tono de prueba"
"Control Panel" = "Panel de control"
"Opens the device's own control panel" = "Abre el panel de control del dispositivo"
"Reset Device" = "Reiniciar dispositivo"
"Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel" = "Reinicia la interfaz de audio; a veces hace falta tras cambiar sus ajustes en su propio panel de control"
"Show advanced settings..." = "Mostrar ajustes avanzados..."
"Error when trying to open audio device!" = "¡Error al abrir el dispositivo de audio!"
"none" = "ninguno"
"Active MIDI inputs:" = "Entradas MIDI activas:"
"No MIDI inputs available" = "No hay entradas MIDI"
"MIDI Output:" = "Salida MIDI:"
"Bluetooth MIDI" = "MIDI por Bluetooth"
"Scan for bluetooth MIDI devices" = "Buscar dispositivos MIDI por Bluetooth"
"(no choices)" = "(sin opciones)"
"Left" = "Izquierda"
"Right" = "Derecha"
"Couldn't open the output device!" = "No se pudo abrir el dispositivo de salida."
"Couldn't open the input device!" = "No se pudo abrir el dispositivo de entrada."
"Couldn't start the output device!" = "No se pudo poner en marcha el dispositivo de salida."
"Couldn't start the input device!" = "No se pudo poner en marcha el dispositivo de entrada."
"Couldn't open the output device (buffer size mismatch)" = "No se pudo abrir el dispositivo de salida: no admite ese tamaño de búfer."
"The input and output devices don't share a common sample rate!" = "La entrada y la salida no tienen ninguna frecuencia de muestreo en común."
)texts");
}

juce::String spanishChannelName (const juce::String& name)
{
    static const std::pair<const char*, const char*> prefixes[] = {
        { "Output channel ", "Salida " }, { "Input channel ", "Entrada " }, { "channel ", "canal " }
    };
    for (const auto& [english, spanish] : prefixes)
    {
        const auto number = name.substring ((int) std::strlen (english));
        if (name.startsWith (english) && number.isNotEmpty() && number.containsOnly ("0123456789"))
            return spanish + number;
    }
    return name;
}

juce::StringArray channelPairs (const juce::StringArray& names)
{
    juce::StringArray pairs;
    for (int i = 0; i < names.size(); i += 2)
    {
        if (i + 1 >= names.size())
        {
            pairs.add (names[i].trim());
            break;
        }
        // The common start, cut back to a space ("Salida 11" and "Salida 12" make
        // "Salida 11 + 12", not "Salida 11 + 2").
        const auto& first = names[i];
        const auto& second = names[i + 1];
        int common = 0;
        while (common < first.length() && common < second.length()
               && juce::CharacterFunctions::toLowerCase (first[common]) == juce::CharacterFunctions::toLowerCase (second[common]))
            ++common;
        while (common > 0 && ! juce::CharacterFunctions::isWhitespace (first[common - 1]))
            --common;
        pairs.add (first.trim() + " + " + second.substring (common).trim());
    }
    return pairs;
}

juce::String spanishBufferSize (const juce::String& item)
{
    const auto frames = item.upToFirstOccurrenceOf (" samples (", false, false);
    if (frames.isEmpty() || ! frames.containsOnly ("0123456789") || ! item.endsWithChar (')'))
        return item;
    return frames + " muestras (" + item.fromFirstOccurrenceOf (" samples (", false, false);
}

void install()
{
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (spanishMappings(), false));
}
} // namespace frameworktexts
