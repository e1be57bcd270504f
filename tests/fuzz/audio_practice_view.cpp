// Fuzz target: arbitrary bytes as "audio-v4.xml", "practice.xml" and "visual-v81.txt".
// Reading never crashes; what is read is in range, never not-a-number, and survives a
// write and a read unchanged.

#include "fuzz/FuzzSupport.h"
#include "settings/AudioSettings.h"
#include "settings/PracticeSettings.h"
#include "settings/ViewModeSettings.h"

#include <cmath>

using fuzzsupport::check;

namespace
{
bool sameDecimal (double a, double b)
{
    // Written through the framework's decimal text: equal to the last few digits.
    if (std::isinf (a) || std::isinf (b))
        return a == b;
    return std::abs (a - b) <= 1.0e-9 * std::max (1.0, std::abs (a));
}

void audioFile (const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzsupport::writeInput ("audio-v4.xml", data, size);
    const auto read = AudioSettings::read (file);
    check (std::isfinite (read.master) && read.master >= 0.0 && read.master <= 1.0, "audio: master in 0..1");

    const auto copy = fuzzsupport::scratchFolder().getChildFile ("audio-copy.xml");
    copy.deleteFile();
    check (AudioSettings::save (copy, read.deviceState.get(), read.master, read.hiHatCC4, read.cymbalChoke),
           "audio: written");
    const auto back = AudioSettings::read (copy);
    check (back.deviceState != nullptr, "audio: written file parses");
    check (sameDecimal (back.master, read.master) && back.hiHatCC4 == read.hiHatCC4 && back.cymbalChoke == read.cymbalChoke,
           "audio: round trip");
}

void practiceFile (const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzsupport::writeInput ("practice.xml", data, size);
    const auto read = PracticeSettings::read (file);
    if (! read)
        return;

    // The sliders clamp any number, but not-a-number has no place in a range.
    check (! std::isnan (read->speed) && ! std::isnan (read->bpm) && ! std::isnan (read->volume), "practice: NaN");

    const auto copy = fuzzsupport::scratchFolder().getChildFile ("practice-copy.xml");
    copy.deleteFile();
    check (read->save (copy), "practice: written");
    const auto back = PracticeSettings::read (copy);
    check (back.has_value(), "practice: written file parses");
    check (sameDecimal (back->speed, read->speed) && sameDecimal (back->bpm, read->bpm) &&
               sameDecimal (back->volume, read->volume) && back->count == read->count &&
               back->signature == read->signature && back->metroFollow == read->metroFollow &&
               back->accent == read->accent,
           "practice: round trip");
}

void viewFile (const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzsupport::writeInput ("visual-v81.txt", data, size);
    const bool reference = ViewModeSettings::readPrefersReferenceView (file);
    check (ViewModeSettings::saveViewMode (file, reference), "view: written");
    check (ViewModeSettings::readPrefersReferenceView (file) == reference, "view: round trip");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    audioFile (data, size);
    practiceFile (data, size);
    viewFile (data, size);
    return 0;
}
