#include "kits/MicrophoneEditor.h"

#include <cmath>

namespace drumgizmo
{
MicrophoneEditor::MicrophoneEditor (const juce::File& folder) : kitFolder (folder), table (readMicrophoneTable (folder))
{
    if (table)
        edited = table->microphones;
}

bool MicrophoneEditor::canApply() const
{
    return table && table->source != juce::File() && table->source.existsAsFile() && ! edited.empty();
}

float MicrophoneEditor::getGainDb (int i) const
{
    const float gain = edited[(size_t) i].gain;
    return gain > 0.0f ? juce::jlimit (minGainDb, maxGainDb, 20.0f * std::log10 (gain)) : minGainDb;
}

void MicrophoneEditor::setGainDb (int i, float db)
{
    if (i < 0 || i >= size() || ! std::isfinite (db))
        return;
    db = juce::jlimit (minGainDb, maxGainDb, db);
    edited[(size_t) i].gain = db <= minGainDb ? 0.0f : std::pow (10.0f, db / 20.0f);
}

void MicrophoneEditor::setPan (int i, float pan)
{
    if (i >= 0 && i < size() && std::isfinite (pan))
        edited[(size_t) i].pan = juce::jlimit (-1.0f, 1.0f, pan);
}

void MicrophoneEditor::resetToDefaults()
{
    juce::StringArray channels;
    for (auto& m : edited)
        channels.add (m.channel);
    edited = defaultMicrophones (channels);
}

bool MicrophoneEditor::isChanged() const
{
    if (! table || table->microphones.size() != edited.size())
        return false;
    for (size_t i = 0; i < edited.size(); ++i)
        if (std::abs (edited[i].gain - table->microphones[i].gain) > 1.0e-6f
            || std::abs (edited[i].pan - table->microphones[i].pan) > 1.0e-6f)
            return true;
    return false;
}

bool MicrophoneEditor::apply()
{
    if (! canApply() || job.isBusy())
        return false;
    applying = edited;
    return job.start ([folder = kitFolder, microphones = applying] (kitimport::ImportProgress& progress)
                      { return remixKit (folder, microphones, &progress); });
}

std::optional<kitimport::ImportResult> MicrophoneEditor::takeApplyResult()
{
    auto result = job.takeResult();
    if (result && result->succeeded() && table)
        table->microphones = applying;
    return result;
}
} // namespace drumgizmo
