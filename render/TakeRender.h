#pragma once

#include "render/OfflineDriver.h"
#include "session/TakeExport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

class SessionCore;

/** Renders a take offline through the engine, as it was heard (TakeRenderJob): the
    offline driver with the take's events as its source and a WAV or FLAC writer as its
    sink. The export of the takes list and tiskalon-render both run this, so the two give
    the same samples. */
namespace takerender
{
/** Runs the job on the calling thread. progress (0..1) is called after every few blocks;
    when it returns false the render stops, the output is deleted and "cancelled" is
    returned. Returns an error text, empty on success. */
juce::String render (const TakeRenderJob& job, TakeRenderReport& report,
                     const std::function<bool (double)>& progress = {});

inline constexpr const char* cancelledText = OfflineDriver::cancelledText;
} // namespace takerender
