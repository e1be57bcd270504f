#pragma once

#include <array>
#include <cstddef>

/** The parameters of one channel strip, described once. The mixer file, the presets,
    the mix model, reset, copy and the effects panel's sliders loop over this table; the
    engine reads each value by its id. A new parameter is a new id and a new row here,
    plus the engine's use of it. */
namespace strip
{
/** In the order of the attributes of a mixer file's `Channel` element. */
enum Id : int
{
    gain,
    pan,
    mute,
    solo,
    low,
    mid,
    high,
    lowHz,
    midHz,
    highHz,
    pitch,
    threshold,
    ratio,
    reverb,
    bypass,
    compress,
    count
};

enum class Kind
{
    decimal, // stored as a number
    toggle   // stored as 0/1 in the mixer file, a boolean in presets; 0 or 1 in Values
};

/** What "Restaurar FX" puts back: the effects, never the level, pan, mute and solo. */
enum class Group
{
    level,
    effect
};

/** How a decimal of the mixer file that is not finite is read. */
enum class NonFinite
{
    takeDefault,  // infinite or not-a-number: the default
    clampInfinite // infinite: the nearer bound; not-a-number: the default
};

struct Parameter
{
    Id id;
    const char* fileName; // attribute of the mixer file's `Channel` element
    int presetSlot;       // position in a preset channel's array of values
    Kind kind;
    float defaultValue, minimum, maximum;
    double step;       // slider step (a double: the sliders snap in doubles)
    const char* label; // Spanish control label
    const char* unit;
    Group group;
    NonFinite nonFinite;
    int effectsRow; // row of the effects panel's sliders, -1 when it has none
};

// clang-format off
inline constexpr std::array<Parameter, count> parameters { {
    { gain,      "gain",      0,  Kind::decimal, 1.0f,     0.0f,    1.5f,     0.01, "Volumen",        "",   Group::level,  NonFinite::clampInfinite, -1 },
    { pan,       "pan",       1,  Kind::decimal, 0.0f,    -1.0f,    1.0f,     0.01, "Paneo",          "",   Group::level,  NonFinite::clampInfinite, -1 },
    { mute,      "mute",      12, Kind::toggle,  0.0f,     0.0f,    1.0f,     1.0,  "Mute",           "",   Group::level,  NonFinite::takeDefault,   -1 },
    { solo,      "solo",      13, Kind::toggle,  0.0f,     0.0f,    1.0f,     1.0,  "Solo",           "",   Group::level,  NonFinite::takeDefault,   -1 },
    { low,       "low",       2,  Kind::decimal, 0.0f,   -12.0f,   12.0f,     0.5,  "Graves (dB)",    "dB", Group::effect, NonFinite::takeDefault,    0 },
    { mid,       "mid",       4,  Kind::decimal, 0.0f,   -12.0f,   12.0f,     0.5,  "Medios (dB)",    "dB", Group::effect, NonFinite::takeDefault,    2 },
    { high,      "high",      6,  Kind::decimal, 0.0f,   -12.0f,   12.0f,     0.5,  "Agudos (dB)",    "dB", Group::effect, NonFinite::takeDefault,    4 },
    { lowHz,     "lowHz",     3,  Kind::decimal, 100.0f,  40.0f,  500.0f,     1.0,  "Graves (Hz)",    "Hz", Group::effect, NonFinite::takeDefault,    1 },
    { midHz,     "midHz",     5,  Kind::decimal, 2000.0f, 200.0f, 6000.0f,    1.0,  "Medios (Hz)",    "Hz", Group::effect, NonFinite::takeDefault,    3 },
    { highHz,    "highHz",    7,  Kind::decimal, 8000.0f, 2000.0f, 16000.0f,  1.0,  "Agudos (Hz)",    "Hz", Group::effect, NonFinite::takeDefault,    5 },
    { pitch,     "pitch",     8,  Kind::decimal, 0.0f,   -12.0f,   12.0f,     0.5,  "Afinacion (st)", "st", Group::effect, NonFinite::takeDefault,    6 },
    { threshold, "threshold", 9,  Kind::decimal, -18.0f, -40.0f,    0.0f,     1.0,  "Threshold (dB)", "dB", Group::effect, NonFinite::takeDefault,    7 },
    { ratio,     "ratio",     10, Kind::decimal, 3.0f,     1.0f,   10.0f,     0.1,  "Ratio",          ":1", Group::effect, NonFinite::takeDefault,    8 },
    { reverb,    "reverb",    11, Kind::decimal, 0.0f,     0.0f,    1.0f,     0.01, "Reverb (0-1)",   "",   Group::effect, NonFinite::takeDefault,    9 },
    { bypass,    "bypass",    14, Kind::toggle,  0.0f,     0.0f,    1.0f,     1.0,  "Bypass",         "",   Group::effect, NonFinite::takeDefault,   -1 },
    { compress,  "compress",  15, Kind::toggle,  0.0f,     0.0f,    1.0f,     1.0,  "Compresor",      "",   Group::effect, NonFinite::takeDefault,   -1 },
} };
// clang-format on

constexpr const Parameter& parameter (Id id) noexcept
{
    return parameters[(std::size_t) id];
}

namespace detail
{
constexpr bool rowsInIdOrder() noexcept
{
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if ((std::size_t) parameters[i].id != i)
            return false;
    return true;
}

constexpr int countIf (bool (*test) (const Parameter&)) noexcept
{
    int n = 0;
    for (const auto& p : parameters)
        n += test (p) ? 1 : 0;
    return n;
}
} // namespace detail

static_assert (detail::rowsInIdOrder(), "each row sits at its id");

/** How many values a preset channel holds: the rows with a preset slot. A row without one
    (-1) is no part of the preset format, and a preset gives it its default. */
inline constexpr int presetValueCount = detail::countIf ([] (const Parameter& p) { return p.presetSlot >= 0; });

/** The ids in the order of a preset channel's values. */
inline constexpr std::array<Id, (std::size_t) presetValueCount> presetOrder = []
{
    std::array<Id, (std::size_t) presetValueCount> order {};
    for (auto& o : order)
        o = count;
    for (const auto& p : parameters)
        if (p.presetSlot >= 0 && p.presetSlot < presetValueCount)
            order[(std::size_t) p.presetSlot] = p.id;
    return order;
}();
static_assert (
    []
    {
        for (auto id : presetOrder)
            if (id == count)
                return false;
        return true;
    }(),
    "preset slots are 0..presetValueCount-1, each once");

/** How many sliders the effects panel has. */
inline constexpr int effectsRowCount = detail::countIf ([] (const Parameter& p) { return p.effectsRow >= 0; });

/** The ids in the order of the effects panel's slider rows. */
inline constexpr std::array<Id, (std::size_t) effectsRowCount> effectsRows = []
{
    std::array<Id, (std::size_t) effectsRowCount> rows {};
    for (const auto& p : parameters)
        if (p.effectsRow >= 0)
            rows[(std::size_t) p.effectsRow] = p.id;
    return rows;
}();
static_assert (
    []
    {
        for (std::size_t i = 0; i < effectsRows.size(); ++i)
            if (parameter (effectsRows[i]).effectsRow != (int) i)
                return false;
        return true;
    }(),
    "effects rows are 0..effectsRowCount-1, each once");

/** A value brought inside a parameter's range (a toggle becomes exactly 0 or 1). */
constexpr float limit (Id id, float value) noexcept
{
    const auto& p = parameter (id);
    if (p.kind == Kind::toggle)
        return value != 0.0f ? 1.0f : 0.0f;
    return value < p.minimum ? p.minimum : (p.maximum < value ? p.maximum : value);
}

/** One strip's values, plain: the message thread's copy, a preset's channel, what the
    engine is handed. Default-constructed it holds every default. */
struct Values
{
    std::array<float, count> values;

    constexpr Values() noexcept : values()
    {
        for (const auto& p : parameters)
            values[(std::size_t) p.id] = p.defaultValue;
    }

    constexpr float operator[] (Id id) const noexcept { return values[(std::size_t) id]; }
    constexpr float& operator[] (Id id) noexcept { return values[(std::size_t) id]; }
    constexpr bool isOn (Id id) const noexcept { return values[(std::size_t) id] != 0.0f; }

    /** Every parameter of group back at its default. */
    constexpr void restore (Group group) noexcept
    {
        for (const auto& p : parameters)
            if (p.group == group)
                values[(std::size_t) p.id] = p.defaultValue;
    }

    bool operator== (const Values& other) const noexcept { return values == other.values; }
    bool operator!= (const Values& other) const noexcept { return ! (*this == other); }
};
} // namespace strip
