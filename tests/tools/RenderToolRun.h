#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Runs the built tiskalon-render as a user would and collects what it prints. */
namespace rendertool
{
inline juce::File renderTool()
{
    // The build puts tests/ and tools/ side by side.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile ("tools")
       #if JUCE_WINDOWS
        .getChildFile ("tiskalon-render.exe");
       #else
        .getChildFile ("tiskalon-render");
       #endif
}

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
    std::map<juce::String, juce::String> figures; // the name=value lines

    /** A figure as text, empty when it was not printed. */
    juce::String text (const char* name) const
    {
        const auto found = figures.find (name);
        return found == figures.end() ? juce::String() : found->second;
    }

    /** A figure as a whole number, -12345 when it was not printed. */
    juce::int64 figure (const char* name) const
    {
        const auto found = figures.find (name);
        return found == figures.end() ? -12345 : found->second.getLargeIntValue();
    }
};

inline ToolRun runTool (const juce::StringArray& flags)
{
    ToolRun run;
    juce::StringArray command;
    command.add (renderTool().getFullPathName());
    command.addArray (flags);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();

    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.containsChar ('=') && ! line.containsChar (' '))
            run.figures[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false);
    return run;
}
} // namespace rendertool
