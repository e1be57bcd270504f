#pragma once

#include "core/Variations.h"
#include "engine/SampleBank.h"

#include <array>
#include <cstdint>
#include <vector>

/** What a voice start plays: the sample (none for the synthetic sound) and the layer the
    play page shows (0..2 soft, medium, hard; -1 with no sample). */
struct SampleChoice
{
    const SampleEntry* sample = nullptr;
    int layer = -1;
};

/** Picks the sample of each hit from a bank: the velocity layer (the three folders by the
    velocity curve, ranged layers by their ranges), then the variation within it by a mode.

    prepare runs on the message thread while no block runs (it allocates: one state per
    layer, and the shuffle orders); choose runs on the audio thread and only reads the bank
    and updates that preallocated state. Random choices come from one generator per slot,
    seeded from the seed given to prepare, so a render repeats exactly. */
class SampleChooser
{
public:
    static constexpr std::uint64_t defaultSeed = 0x7153ca1097d5e3b1ull;

    SampleChooser();

    /** Sizes the state for the bank's layers and restarts every turn and generator. */
    void prepare (const SampleBank& bank, std::uint64_t seed);

    /** Every turn and generator as prepare leaves them, from this seed; allocates nothing. */
    void restart (std::uint64_t seed) noexcept;

    /** The sample of one hit on a slot of the prepared bank. The velocity is clamped to
        1..127; hardThreshold is the velocity curve's (folder layers only). */
    SampleChoice choose (const SampleBank& bank, int soundSlot, int velocity, int hardThreshold,
                         variation::Mode mode) noexcept;

    /** The ranged layer a velocity plays: the first whose range holds it, else the nearest
        (ties keep the lower). -1 for no layer with a sample. */
    static int chooseRangedLayer (const std::vector<RangedLayer>& layers, int velocity) noexcept;

    /** Layers by level: the velocity asks for a level over the slot's span (the softest
        layer's level at velocity 1, the hardest's at 127); the layers within levelSpread of
        the span around it are the candidates, the nearest at least, and one of them is
        taken at random, never the one played last while there is another. */
    static constexpr float levelSpread = 0.05f;
    int chooseByLevel (const std::vector<RangedLayer>& layers, int velocity, int soundSlot) noexcept;

private:
    struct LayerState
    {
        std::uint32_t orderStart = 0; // this layer's shuffle order in orders
        std::uint32_t count = 0;      // its variations
        std::uint32_t next = 0;       // the position in the order (random) or the turn (alternate)
        int last = -1;                // the variation played last
    };

    int pick (std::size_t stateIndex, std::size_t count, std::uint64_t& generator, variation::Mode mode) noexcept;

    /** Per slot, the index of its first LayerState: its three folder layers, then its ranged ones. */
    std::array<std::uint32_t, slot::withZones> firstState {};
    std::vector<LayerState> states;
    std::vector<std::uint32_t> orders;
    std::array<std::uint64_t, slot::withZones> generators {};
    std::array<int, slot::withZones> lastByLevel {}; // the layer a slot chosen by level played last
};
