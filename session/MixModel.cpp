/*
 * Keeps the current mix (strips, cymbals, limiter) and passes changes to the engine first, then to
 * the listeners. An edit of one strip, one cymbal or the limiter stops early when it changes
 * nothing; a whole mix goes through publish, which sends it without comparing. Loading also keeps
 * the file's document, which a later save writes the current kit's entry into.
 */
#include "session/MixModel.h"

#include "core/SettingsFile.h"
#include "engine/EngineControl.h"
#include "settings/MixerSettings.h"

#include <algorithm>

namespace
{
strip::Values limited (strip::Values values) noexcept
{
    for (const auto& p : strip::parameters)
        values[p.id] = strip::limit (p.id, values[p.id]);
    return values;
}

// Out-of-range values are pulled to the nearest end, not refused: a cyHard of 130 becomes 127, one
// of 10 becomes 44.
CymbalSettings limited (CymbalSettings c) noexcept
{
    c.cyCurve = std::clamp (c.cyCurve, 0.35f, 1.6f);
    c.cyAttack = std::clamp (c.cyAttack, 0.5f, 1.5f);
    c.cySustain = std::clamp (c.cySustain, 0.3f, 1.2f);
    c.cyHard = std::clamp (c.cyHard, 44, 127);
    return c;
}
} // namespace

MixModel::MixModel (EngineControl& e) : engine (e)
{
    engine.setMix (state);
}

MixModel::~MixModel() = default;

const strip::Values& MixModel::getStrip (PieceId id) const noexcept
{
    // An invalid id reads strip 0, so the returned reference is valid even for piece::none.
    return state.strips[(size_t) (piece::isValid (id) ? id : 0)];
}

const CymbalSettings& MixModel::getCymbal (int crash) const noexcept
{
    return state.cymbals[(size_t) std::clamp (crash, 0, 1)];
}

void MixModel::set (PieceId id, strip::Id parameter, float value)
{
    if (! piece::isValid (id) || parameter < 0 || parameter >= strip::count)
        return;

    // Edited as a copy: changed in place, the strip would already equal the new values in
    // setStrip, and the engine would not be told.
    auto values = state.strips[(size_t) id];
    values[parameter] = value;
    setStrip (id, values);
}

void MixModel::setStrip (PieceId id, strip::Values values)
{
    if (! piece::isValid (id))
        return;

    values = limited (values);
    auto& current = state.strips[(size_t) id];

    // Compared after limiting, so pushing a parameter further past its end tells nobody.
    if (values == current)
        return;

    // Stored before anyone is told, so a listener that calls getStrip reads the new values.
    current = values;
    engine.setStrip (id, current);
    tell (id);
}

void MixModel::setLimiter (bool on)
{
    if (state.limiter == on)
        return;

    state.limiter = on;
    engine.setLimiter (on);
    tell (piece::none);
}

void MixModel::setCymbal (int crash, const CymbalSettings& settings)
{
    if (crash < 0 || crash >= (int) state.cymbals.size())
        return;

    const auto c = limited (settings);

    if (c == state.cymbals[(size_t) crash])
        return;

    state.cymbals[(size_t) crash] = c;
    engine.setCymbal (crash, c);
    tell (piece::none);
}

void MixModel::restoreEffects (PieceId id)
{
    auto values = getStrip (id);
    values.restore (strip::Group::effect);
    setStrip (id, values);
}

void MixModel::restoreLevels()
{
    // All strips change in a copy, so the engine and the listeners get one update instead of one
    // per strip.
    auto mix = state;
    for (auto& s : mix.strips)
        s.restore (strip::Group::level);
    setState (mix);
}

void MixModel::setState (const MixState& mix)
{
    state = mix;
    for (auto& s : state.strips)
        s = limited (s);
    for (auto& c : state.cymbals)
        c = limited (c);

    publish (piece::none);
}

void MixModel::applyPreset (const PresetMix& preset)
{
    auto mix = state;
    presets::applyMix (preset, mix);
    setState (mix);
}

void MixModel::publish (PieceId changed)
{
    engine.setMix (state);
    tell (changed);
}

void MixModel::addListener (Listener* listener)
{
    // A listener added twice is told once. The list doesn't own its pointers, so a listener must
    // be removed before it is destroyed.
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void MixModel::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void MixModel::tell (PieceId changed)
{
    // A listener may remove itself or another one while it is told.
    const auto told = listeners;
    // Walks the copy, so changes to the list can't break the loop; a listener added meanwhile
    // waits for the next change.
    for (auto* l : told)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->mixChanged (changed);
}

void MixModel::load (const juce::File& file, const juce::String& kitKey)
{
    auto read = settings::readDataFileXml (file);
    // Must come before the move below, which gives the parsed XML away.
    state = MixerSettings::read (read.get(), kitKey);
    // Kept whole, so that a save carries the other kits' entries over without reading the file.
    document = MixerSettings::documentToKeep (std::move (read));
    documentFile = file;
    publish (piece::none);
}

bool MixModel::save (const juce::File& file, const juce::String& kitKey)
{
    // Another file than the kept one is read first, so the document written to it starts from its
    // own content.
    if (document == nullptr || documentFile != file)
    {
        document = MixerSettings::documentToKeep (settings::readDataFileXml (file));
        documentFile = file;
    }

    return MixerSettings::save (file, *document, kitKey, state);
}
