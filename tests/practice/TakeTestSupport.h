#pragma once

#include "practice/TakeEvent.h"

#include <juce_core/juce_core.h>

namespace taketest
{
/** A fresh folder for one test's takes and journals. */
struct TempFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-takes-" + juce::Uuid().toString());
    TempFolder() { folder.createDirectory(); }
    ~TempFolder()
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
};

inline TakeInfo sampleInfo()
{
    TakeInfo info;
    info.sampleRate = 48000.0;
    info.startFrame = 480000;
    info.startTime = juce::Time (2026, 11, 25, 14, 30, 5);
    info.songPath = juce::String::fromUTF8 ("/música/Canción ñ.mp3");
    info.songTitle = juce::String::fromUTF8 ("Canción ñ");
    info.songStart = 12.5;
    info.songPlaying = true;
    info.speed = 0.8;
    info.keepPitch = true;
    info.metronomeOn = true;
    info.bpm = 100;
    info.beatsPerBar = 3;
    return info;
}
} // namespace taketest
