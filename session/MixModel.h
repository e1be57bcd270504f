#pragma once

#include "core/StripParameters.h"
#include "engine/MixValues.h"
#include "settings/Presets.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class EngineControl;

/** The current kit's mix on the message thread: the ten strips, the two crash responses
    and the master limiter. It owns the values and their file: every change is limited to
    its parameter's range, handed to the engine in one call (EngineControl::setStrip,
    setCymbal, setLimiter) and told to the listeners; a save writes these values into the
    mixer file the model read at its last load, without reading the file or the engine
    back. The panels, the presets menu and the sound inspector change the mix here and
    follow it through a listener. Message thread only. */
class MixModel
{
public:
    explicit MixModel (EngineControl& engine);
    ~MixModel();

    /** What changed: one piece's strip, or (piece::none) more than one strip, the limiter
        or a crash's response. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void mixChanged (PieceId piece) = 0;
    };
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    const MixState& getState() const noexcept { return state; }
    const strip::Values& getStrip (PieceId id) const noexcept;
    float get (PieceId id, strip::Id parameter) const noexcept { return getStrip (id)[parameter]; }
    bool isOn (PieceId id, strip::Id parameter) const noexcept { return getStrip (id).isOn (parameter); }
    bool isLimiterOn() const noexcept { return state.limiter; }
    const CymbalSettings& getCymbal (int crash) const noexcept;

    /** One value, limited to its range; nothing happens when it is what the strip holds. */
    void set (PieceId id, strip::Id parameter, float value);
    /** A whole strip, each value limited to its range. */
    void setStrip (PieceId id, strip::Values values);
    void setLimiter (bool on);
    void setCymbal (int crash, const CymbalSettings& settings);
    /** "Restaurar FX": the strip's effects back at their defaults (level, pan, mute and solo stay). */
    void restoreEffects (PieceId id);
    /** The mixer's "Restaurar": every strip's level, pan, mute and solo back at their defaults. */
    void restoreLevels();

    /** Everything at once (values limited to their ranges). */
    void setState (const MixState& mix);
    /** A preset's strips and limiter; the crashes' responses stay. */
    void applyPreset (const PresetMix& preset);
    PresetMix getPreset() const { return presets::captureMix (state); }

    /** The entry of kitKey in a mixer file over the defaults (a missing or unreadable file
        leaves the defaults); the file's other kits are kept for the next save. */
    void load (const juce::File& file, const juce::String& kitKey);
    /** Writes the current values as kitKey's entry of the file last loaded (or, when none was,
        of this file as it is now), keeping the other kits' entries. Returns whether it was written. */
    bool save (const juce::File& file, const juce::String& kitKey);

private:
    void publish (PieceId changed);
    void tell (PieceId changed);

    EngineControl& engine;
    MixState state;
    // The mixer file's document as last read or written: the other kits' entries.
    std::unique_ptr<juce::XmlElement> document;
    juce::File documentFile;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (MixModel)
};
