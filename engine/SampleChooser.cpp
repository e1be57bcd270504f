#include "engine/SampleChooser.h"

#include "engine/VelocityResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
/** splitmix64: small, fast, and every seed gives a good sequence. */
std::uint64_t nextRandom (std::uint64_t& state) noexcept
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

/** A whole number in 0 .. n - 1 (n >= 1). */
std::uint32_t randomBelow (std::uint64_t& state, std::uint32_t n) noexcept
{
    return (std::uint32_t) (((nextRandom (state) >> 32) * (std::uint64_t) n) >> 32);
}
} // namespace

SampleChooser::SampleChooser()
{
    prepare (SampleBank {}, defaultSeed);
}

void SampleChooser::prepare (const SampleBank& bank, std::uint64_t seed)
{
    states.clear();
    orders.clear();
    const auto addLayer = [this] (std::size_t count)
    {
        LayerState st;
        st.orderStart = (std::uint32_t) orders.size();
        st.count = (std::uint32_t) count;
        orders.resize (orders.size() + count);
        states.push_back (st);
    };

    for (int s = 0; s < slot::withZones; ++s)
    {
        firstState[(std::size_t) s] = (std::uint32_t) states.size();
        for (auto& list : bank.lists[(std::size_t) s])
            addLayer (list.size());
        for (auto& ranged : bank.ranged[(std::size_t) s])
            addLayer (ranged.variations.size());
    }
    restart (seed);
}

void SampleChooser::restart (std::uint64_t seed) noexcept
{
    for (auto& st : states)
    {
        st.next = 0;
        st.last = -1;
        for (std::uint32_t i = 0; i < st.count; ++i)
            orders[st.orderStart + i] = i;
    }
    lastByLevel.fill (-1);
    // Each slot its own sequence, so one piece's hits never change another's choices (and
    // a zone's hits never change its piece's).
    for (int s = 0; s < slot::withZones; ++s)
    {
        std::uint64_t mix = seed ^ (0xd1b54a32d192ed03ull * (std::uint64_t) (s + 1));
        generators[(std::size_t) s] = nextRandom (mix);
    }
}

int SampleChooser::chooseRangedLayer (const std::vector<RangedLayer>& layers, int velocity) noexcept
{
    const int v = std::clamp (velocity, 1, 127);
    int nearest = -1, nearestDistance = 1000;
    for (int k = 0; k < (int) layers.size(); ++k)
    {
        const auto& l = layers[(std::size_t) k];
        if (l.variations.empty())
            continue;
        if (v >= l.loVel && v <= l.hiVel)
            return k;
        const int distance = v < l.loVel ? l.loVel - v : v - l.hiVel;
        if (distance < nearestDistance)
        {
            nearest = k;
            nearestDistance = distance;
        }
    }
    return nearest;
}

int SampleChooser::chooseByLevel (const std::vector<RangedLayer>& layers, int velocity, int soundSlot) noexcept
{
    const int count = (int) layers.size();
    if (count == 0)
        return -1;
    const float low = layers.front().level, high = layers.back().level;
    const float span = std::max (0.0f, high - low);
    const float target = low + span * (float) (std::clamp (velocity, 1, 127) - 1) / 126.0f;

    int nearest = 0;
    for (int k = 1; k < count; ++k)
        if (std::abs (layers[(size_t) k].level - target) < std::abs (layers[(size_t) nearest].level - target))
            nearest = k;

    // The candidates lie next to each other in level order around the nearest one.
    const float reach = std::max (levelSpread * span, std::abs (layers[(size_t) nearest].level - target));
    int first = nearest, last = nearest;
    while (first > 0 && std::abs (layers[(size_t) first - 1].level - target) <= reach)
        --first;
    while (last + 1 < count && std::abs (layers[(size_t) last + 1].level - target) <= reach)
        ++last;

    auto& previous = lastByLevel[(size_t) soundSlot];
    int chosen = nearest;
    if (last > first)
    {
        // One of the others at random, never the one played last.
        const bool skipLast = previous >= first && previous <= last;
        const auto options = (std::uint32_t) (last - first + 1 - (skipLast ? 1 : 0));
        chosen = first + (int) randomBelow (generators[(size_t) soundSlot], options);
        if (skipLast && chosen >= previous)
            ++chosen;
    }
    else if (chosen == previous && count > 1)
    {
        // Only one at hand and it just played: its nearer neighbour instead.
        const int below = chosen - 1, above = chosen + 1;
        if (below < 0)
            chosen = above;
        else if (above >= count)
            chosen = below;
        else
            chosen = std::abs (layers[(size_t) below].level - target) <= std::abs (layers[(size_t) above].level - target)
                         ? below
                         : above;
    }
    previous = chosen;
    return chosen;
}

int SampleChooser::pick (std::size_t stateIndex, std::size_t count, std::uint64_t& generator,
                         variation::Mode mode) noexcept
{
    // A bank other than the prepared one plays its first variations only.
    if (stateIndex >= states.size() || states[stateIndex].count != count)
        return 0;
    auto& st = states[stateIndex];
    if (st.count <= 1 || mode == variation::Mode::firstOnly)
    {
        st.last = 0;
        return 0;
    }

    if (mode == variation::Mode::alternate)
    {
        const auto index = st.next % st.count;
        st.next = (index + 1) % st.count;
        st.last = (int) index;
        return (int) index;
    }

    // A shuffled order, played through and then shuffled again: every variation once in
    // each round, so each sounds within 2 n - 1 hits; a round never starts with the one
    // the last round ended on.
    auto* order = orders.data() + st.orderStart;
    if (st.next >= st.count)
        st.next = 0;
    if (st.next == 0)
    {
        for (std::uint32_t i = st.count - 1; i > 0; --i)
            std::swap (order[i], order[randomBelow (generator, i + 1)]);
        if ((int) order[0] == st.last)
            std::swap (order[0], order[1 + randomBelow (generator, st.count - 1)]);
    }
    const auto index = order[st.next];
    st.next = st.next + 1;
    st.last = (int) index;
    return (int) index;
}

SampleChoice SampleChooser::choose (const SampleBank& bank, int soundSlot, int velocity, int hardThreshold,
                                    variation::Mode mode) noexcept
{
    const auto s = (std::size_t) soundSlot;
    auto& generator = generators[s];
    const auto& ranged = bank.ranged[s];
    if (! ranged.empty())
    {
        const int k = bank.chosenByLevel[s] ? chooseByLevel (ranged, velocity, soundSlot) : chooseRangedLayer (ranged, velocity);
        if (k < 0)
            return {};
        const auto& l = ranged[(std::size_t) k];
        const int i = pick (firstState[s] + layer::count + (std::size_t) k, l.variations.size(), generator, mode);
        // The page names the layer by where its range (or its level) lies on the velocity curve.
        int shownVelocity = (l.loVel + l.hiVel) / 2;
        if (bank.chosenByLevel[s])
        {
            const float low = ranged.front().level, span = ranged.back().level - low;
            shownVelocity = span > 0.0f ? 1 + (int) std::lround (126.0f * (l.level - low) / span) : 64;
        }
        return { &l.variations[(std::size_t) i], velocity::requestedLayer (shownVelocity, velocity::defaultHardThreshold) };
    }

    const auto& lists = bank.lists[s];
    const std::array<bool, layer::count> layerHasSample { ! lists[0].empty(), ! lists[1].empty(), ! lists[2].empty() };
    const int chosen = velocity::chooseLayer (velocity, hardThreshold, layerHasSample);
    if (chosen < 0)
        return {};
    const int i = pick (firstState[s] + (std::size_t) chosen, lists[(std::size_t) chosen].size(), generator, mode);
    return { &lists[(std::size_t) chosen][(std::size_t) i], chosen };
}
