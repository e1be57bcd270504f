#pragma once

#include "kits/BackgroundImport.h"
#include "kits/DrumGizmoImport.h"

namespace drumgizmo
{
/** The microphone table of an imported DrumGizmo kit as the "Micrófonos" window edits it:
    each channel's gain (in dB) and pan, the defaults from the channel names, and applying
    the table, which mixes the kit's samples again from its source on a worker
    (kitimport::BackgroundImport) and stores the table with them. Message thread only. */
class MicrophoneEditor
{
public:
    static constexpr float minGainDb = -60.0f; // at or below: the microphone is left out
    static constexpr float maxGainDb = 12.0f;

    /** Reads the kit folder's table; without one, hasTable() is false and nothing applies. */
    explicit MicrophoneEditor (const juce::File& kitFolder);

    const juce::File& getKitFolder() const noexcept { return kitFolder; }
    bool hasTable() const noexcept { return table.has_value(); }
    /** The DrumGizmo kit file the samples are mixed from; empty when the table does not say. */
    juce::File getSource() const { return table ? table->source : juce::File(); }
    /** The source is there to be mixed again. */
    bool canApply() const;

    int size() const noexcept { return (int) edited.size(); }
    const Microphone& operator[] (int i) const { return edited[(size_t) i]; }

    /** Gain in dB, minGainDb for a microphone left out. */
    float getGainDb (int i) const;
    void setGainDb (int i, float db);
    void setPan (int i, float pan);
    /** Every microphone as the import sets it from the channel names. */
    void resetToDefaults();
    /** The table differs from the one the kit's samples were mixed with. */
    bool isChanged() const;

    /** Starts mixing the samples again by the edited table; false when it cannot (no
        source, or a mix already running). */
    bool apply();
    bool isApplying() const noexcept { return job.isBusy(); }
    double getApplyDone() const noexcept { return job.getDone(); }
    void cancelApply() noexcept { job.cancel(); }
    /** Once the mix has finished: what it did; when it wrote the kit, the edited table is
        then the kit's. */
    std::optional<kitimport::ImportResult> takeApplyResult();

private:
    juce::File kitFolder;
    std::optional<MicrophoneTable> table;
    std::vector<Microphone> edited, applying;
    kitimport::BackgroundImport job;
};
} // namespace drumgizmo
