#include "practice/chart/ChartTake.h"

namespace chart
{
std::vector<Stroke> strokesFromTake (const TakeFileContents& take, const MidiMap& map)
{
    std::vector<Stroke> strokes;
    const auto& info = take.info;
    const bool withSong = take.isTake && info.songPlaying && info.songPath.isNotEmpty();
    const double rate = info.sampleRate > 0.0 ? info.sampleRate : 48000.0;
    for (const auto& m : take.performance.messages)
    {
        if (! m.message.isNoteOn())
            continue;
        const auto found = map.find (mapKey (m.message.getChannel(), m.message.getNoteNumber()));
        if (found == map.end() || ! piece::isValid (found->second))
            continue;
        const double fileSeconds = (double) m.frame / rate;
        const double songSeconds = withSong ? info.songStart + (fileSeconds - info.fileStart) * info.speed : fileSeconds;
        strokes.push_back ({ songSeconds, found->second, m.message.getVelocity() });
    }
    return strokes;
}
} // namespace chart
