#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** 0..9 are the PieceId values; two further hi-hat sounds play through the
    hi-hat strip. */
namespace slot
{
inline constexpr int count = 12;
inline constexpr int openHiHat = 10;
inline constexpr int halfOpenHiHat = 11;

/** The piece whose channel strip a slot plays through. */
inline constexpr int pieceOf (int s) noexcept { return s >= 10 ? 2 : s; }

/** A kit may give a zone other than the main one (rim, cross-stick, edge, bell: zone 1..4,
    as in midi/Articulation.h) sounds of its own. They sit in the bank after the twelve
    slots, four per slot, and play through their slot's voice and strip. */
inline constexpr int zonesPerSlot = 4;
inline constexpr int withZones = count * (1 + zonesPerSlot);

/** Where the sounds of a slot's zone sit in the bank: the slot itself for the main zone. */
inline constexpr int ofZone (int s, int zone) noexcept
{
    return zone <= 0 || zone > zonesPerSlot ? s : count + s * zonesPerSlot + zone - 1;
}
} // namespace slot

namespace layer
{
inline constexpr int count = 3;
inline constexpr int soft = 0, medium = 1, hard = 2;
} // namespace layer

/** One loaded sample; read-only once it is in a bank. */
struct SampleEntry
{
    std::vector<float> left;  // at least 2 frames
    std::vector<float> right; // same length; empty when mono
    bool mono = false;        // one channel, stored once: the right channel is left
    double sampleRate = 48000.0;
    float loudness = 0.0f; // RMS of the attack
    float peak = 0.0f;     // largest absolute sample value
    float gain = 1.0f;     // balancing gain, 1 when not balanced

    int numFrames() const noexcept { return (int) left.size(); }

    /** The right channel's frames: left itself for a mono entry. */
    const float* rightData() const noexcept { return mono ? left.data() : right.data(); }

    /** Frames playable on both sides. */
    int stereoFrames() const noexcept { return mono ? numFrames() : std::min (numFrames(), (int) right.size()); }
};

/** A velocity layer of a kit that says which velocities each layer answers (an
    imported kit): the range and the layer's variations, played in turn or at random. */
struct RangedLayer
{
    int loVel = 1;   // 1..127
    int hiVel = 127; // loVel..127
    std::vector<SampleEntry> variations;
    /** For a slot chosen by level: the recorded strength of this layer's sample (any
        positive scale, higher is harder). */
    float level = 0.0f;
};

/** For each slot and velocity layer, up to eight samples, the variations of that layer; a
    slot may instead hold layers with velocity ranges of their own (ranged), which then
    take its place. The sound arrays hold the zones' own sounds after the slots (see
    slot::ofZone), chosen by the same rules. An empty bank is valid. */
struct SampleBank
{
    std::array<std::array<std::vector<SampleEntry>, layer::count>, slot::withZones> lists;
    /** Per slot, layers in ascending order of their ranges; a slot with any plays from these. */
    std::array<std::vector<RangedLayer>, slot::withZones> ranged;
    /** Per slot, how the kit itself says its variations are chosen (a variation::Mode), -1
        when it does not say. */
    std::array<int, slot::withZones> kitVariationMode = allUnset();
    /** Per slot, true when its ranged layers are chosen by their level (a kit that records
        each sample's strength) rather than by velocity range; kept in ascending level. */
    std::array<bool, slot::withZones> chosenByLevel {};
    /** Per slot, the slots a hit on it chokes (bit s for slot s), as the kit's choke groups say. */
    std::array<std::uint16_t, slot::count> chokes {};
    /** Per slot, how long the voices its hit chokes take to fade, in seconds, as the kit
        says; 0 when it does not (the engine's own cymbal choke time). */
    std::array<float, slot::count> chokeSeconds {};

    /** Where a hit on the slot in this zone takes its sound from: the zone's own sounds
        when the kit has any, else the slot's (the same velocity plays the main sound). */
    int soundsFor (int s, int zone) const noexcept
    {
        const int z = slot::ofZone (s, zone);
        return z != s && slotHasAnySample (z) ? z : s;
    }

    bool slotHasAnySample (int s) const noexcept
    {
        for (auto& l : ranged[(std::size_t) s])
            if (! l.variations.empty())
                return true;
        for (auto& l : lists[(std::size_t) s])
            if (! l.empty())
                return true;
        return false;
    }

    /** Calls f (entry) for every sample of the bank. */
    template <typename F> void forEachEntry (F&& f) const { visit (*this, f); }
    template <typename F> void forEachEntry (F&& f) { visit (*this, f); }

    int totalSamples() const noexcept
    {
        int n = 0;
        forEachEntry ([&n] (const SampleEntry&) { ++n; });
        return n;
    }

    /** The memory the samples' frames take, in bytes. */
    std::size_t memoryBytes() const noexcept
    {
        std::size_t bytes = 0;
        forEachEntry ([&bytes] (const SampleEntry& e)
                      { bytes += (e.left.capacity() + e.right.capacity()) * sizeof (float); });
        return bytes;
    }

private:
    static constexpr std::array<int, slot::withZones> allUnset() noexcept
    {
        std::array<int, slot::withZones> a {};
        for (auto& m : a)
            m = -1;
        return a;
    }

    template <typename Bank, typename F> static void visit (Bank& bank, F& f)
    {
        for (auto& s : bank.lists)
            for (auto& l : s)
                for (auto& e : l)
                    f (e);
        for (auto& s : bank.ranged)
            for (auto& l : s)
                for (auto& e : l.variations)
                    f (e);
    }
};
