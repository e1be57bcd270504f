#include "practice/TakeStore.h"

#include "practice/TakeFile.h"
#include "practice/TakeFileAccess.h"
#include "practice/TakeJournal.h"
#include "practice/TakeNames.h"

namespace takestore
{
namespace
{
void keepAside (const juce::File& journal)
{
    auto aside = journal.getSiblingFile (journal.getFileName() + damagedSuffix);
    for (int n = 2; aside.exists(); ++n)
        aside = journal.getSiblingFile (journal.getFileName() + damagedSuffix + juce::String (n));
    journal.moveFileTo (aside);
}
} // namespace

Converted convertJournal (const juce::File& journal, const practice::ScoringOptions& scoring,
                          const std::atomic<bool>* cancel, const std::optional<TakeInfo::ChartScore>& chartScore)
{
    Converted result;
    const auto folder = journal.getParentDirectory();

    TakeInfo info;
    std::unique_ptr<TakeFileWriter> writer;
    std::unique_ptr<practice::JournalScorer> scorer;
    std::int64_t endFrame = -1;
    const auto stem = journal.getFileNameWithoutExtension();
    auto target = folder.getChildFile (stem + ".mid");
    if (target.exists())
        target = folder.getChildFile (takenames::uniqueStem (folder, stem) + ".mid");

    takejournal::ReadResult read;
    {
        takefiles::Refusal refusal;
        const auto file = takefiles::openForReading (journal, takefiles::maxJournalBytes, &refusal);
        if (file == nullptr)
        {
            result.notAJournal = refusal != takefiles::Refusal::missing;
            return result;
        }
        const std::atomic<bool> never { false };
        takefiles::CancellableInputStream in (*file, cancel != nullptr ? *cancel : never);

        // The reader fills info from the header before the first event: the writer is made
        // then, and the events stream through it.
        read = takejournal::read (in, info,
                                  [&] (const TakeEvent& e)
                                  {
                                      if (writer == nullptr)
                                      {
                                          info.timing.reset(); // the figures come from the events
                                          writer = std::make_unique<TakeFileWriter> (info, target);
                                          scorer = std::make_unique<practice::JournalScorer> (scoring, info.sampleRate);
                                      }
                                      if (e.kind == TakeEvent::Kind::end)
                                          endFrame = std::max (endFrame, e.frame);
                                      else
                                      {
                                          writer->add (e);
                                          scorer->add (e);
                                      }
                                  });
    }
    if (cancel != nullptr && cancel->load())
    {
        result.cancelled = true;
        return result;
    }
    if (! read.headerOk)
    {
        result.notAJournal = true;
        keepAside (journal);
        return result;
    }
    if (writer == nullptr)
    {
        info.timing.reset();
        writer = std::make_unique<TakeFileWriter> (info, target);
    }

    result.events = read.events;
    result.damaged = read.damagedBytes > 0;
    if (scorer != nullptr && scorer->figures().hits > 0)
        writer->setTiming (scorer->timing());
    if (chartScore)
        writer->setChartScore (*chartScore);
    if (! writer->write (endFrame))
        return result;

    result.ok = true;
    result.take = target;
    if (result.damaged)
        keepAside (journal);
    else
        journal.deleteFile();
    return result;
}

void removeScratchFiles (const juce::File& folder)
{
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*.part"))
        if (takefiles::isRegularFile (f))
            f.deleteFile();
}

std::vector<juce::File> journalsIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + takejournal::extension);
    files.removeIf ([] (const juce::File& f) { return ! takefiles::isRegularFile (f); });
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    return { files.begin(), files.end() };
}
} // namespace takestore
