#pragma once

#include "core/PieceModel.h"

#include <array>
#include <atomic>
#include <cstdint>

/** What a pad sends is not always what the drummer played: a soft pad never reaches 127, a
    head rings into a second trigger, a kick shakes the rack into a tom, a stomp on the hi-hat
    fires its open note. These settings, per piece, shape and filter strikes before they sound.
    The defaults change nothing. */
struct PadSettings
{
    float curve = 0.0f;              // -1..1: 0 linear, above 0 soft strikes come out louder, below 0 softer
    int low = 1;                     // the softest velocity the pad really sends: played as 1
    int high = 127;                  // the hardest: played as 127
    int minVelocity = 1;             // strikes sent softer than this are dropped
    float maskMs = 0.0f;             // retrigger mask: a second strike sooner than this ...
    int maskPercent = 50;            // ... and weaker than this share of the first is dropped
    float crosstalkMs = 0.0f;        // a strike within this long after one on a source piece ...
    int crosstalkPercent = 20;       // ... weaker than this share of it is dropped
    std::uint32_t crosstalkFrom = 0; // the source pieces, one bit per PieceId

    bool operator== (const PadSettings& o) const noexcept;
    bool operator!= (const PadSettings& o) const noexcept { return ! (*this == o); }
};

struct PadConditioning
{
    std::array<PadSettings, piece::count> pads {};
    /** Hi-hat guard: an open hi-hat strike within this long after the pedal moved, or a
        second pedal chick within this long after one, is dropped (0: off). */
    float hiHatGuardMs = 0.0f;

    /** Every value clamped to its range. */
    void clamp() noexcept;
    bool isDefault() const noexcept;
    bool operator== (const PadConditioning& o) const noexcept;
    bool operator!= (const PadConditioning& o) const noexcept { return ! (*this == o); }

    static constexpr float maxWindowMs = 500.0f;
};

/** The settings as the MIDI thread and the audio device's cycle read them: one atomic per
    value, written whole by the message thread (publish), read per strike. */
class PadParameters
{
public:
    void publish (const PadConditioning& c) noexcept;
    PadSettings read (PieceId id) const noexcept;
    float hiHatGuardMs() const noexcept { return guardMs.load (std::memory_order_relaxed); }

private:
    struct Pad
    {
        std::atomic<float> curve { 0.0f };
        std::atomic<int> low { 1 }, high { 127 }, minVelocity { 1 };
        std::atomic<float> maskMs { 0.0f };
        std::atomic<int> maskPercent { 50 };
        std::atomic<float> crosstalkMs { 0.0f };
        std::atomic<int> crosstalkPercent { 20 };
        std::atomic<std::uint32_t> crosstalkFrom { 0 };
    };
    std::array<Pad, piece::count> pads;
    std::atomic<float> guardMs { 0.0f };
};

/** One producer's strike filter: it remembers the last kept strike of every piece and the
    last pedal movement, and decides for each new strike whether it sounds and how loud.
    Allocation-free and lock-free; one instance per producer thread (the MIDI input thread,
    the audio device's cycle), since it keeps that producer's history. */
class PadConditioner
{
public:
    explicit PadConditioner (const PadParameters* parameters = nullptr) noexcept : parameters (parameters) {}

    enum class Verdict : std::uint8_t
    {
        keep,
        belowMinimum,
        retrigger,
        crosstalk,
        hiHatGuard,
    };

    struct Result
    {
        Verdict verdict = Verdict::keep;
        int velocity = 0; // kept: the velocity after the curve, 1..127
    };

    /** A strike on piece at velocity (1..127) at timeMs (any steady clock in milliseconds);
        openNote for a hi-hat strike the module sent as open. */
    Result strike (PieceId id, int velocity, bool openNote, double timeMs) noexcept;

    /** The hi-hat pedal moved (controller 4) at timeMs. */
    void pedalMoved (double timeMs) noexcept;

    /** The velocity the curve and range make of a raw one, 1..127. */
    static int shape (const PadSettings& s, int velocity) noexcept;

    /** Short Spanish reason for the MIDI log ("descartado: ..."); empty for keep. */
    static const char* reasonText (Verdict v) noexcept;

private:
    const PadParameters* parameters;
    std::array<double, piece::count> lastTime {};
    std::array<int, piece::count> lastVelocity {}; // 0: no strike yet
    double lastPedalMove = -1.0e12;
    double lastChick = -1.0e12;
};
