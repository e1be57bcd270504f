#include "practice/TakeNames.h"

#include "core/AppDataFolder.h"
#include "practice/TakeJournal.h"

namespace takenames
{
juce::File takesFolder()
{
    return appdata::appDataFile (folderName);
}

juce::String safeName (const juce::String& name)
{
    juce::String out;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Control characters, and what Windows refuses in names; "/" and "\\" would make a path.
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || juce::String ("/\\:*?\"<>|").containsChar (c))
            out << ' ';
        else
            out << juce::String::charToString (c);
    }
    // ".." (or any run of dots) is no name of its own; dots and spaces at either end are
    // dropped (Windows drops them silently and a leading dot hides the file).
    while (out.contains (".."))
        out = out.replace ("..", ".");
    while (out.contains ("  "))
        out = out.replace ("  ", " ");
    out = out.trimCharactersAtStart (" .").trimCharactersAtEnd (" .");
    if (out.length() > longestName)
        out = out.substring (0, longestName).trimCharactersAtEnd (" .");
    return out;
}

juce::String takeStem (juce::Time time, const juce::String& songTitle)
{
    auto title = safeName (songTitle);
    if (title.isEmpty())
        title = noSong;
    return time.formatted ("%Y-%m-%d %H-%M-%S") + " " + title;
}

juce::String uniqueStem (const juce::File& folder, const juce::String& stem)
{
    auto taken = [&] (const juce::String& s)
    {
        return folder.getChildFile (s + ".mid").exists() || folder.getChildFile (s + takejournal::extension).exists();
    };
    if (! taken (stem))
        return stem;
    for (int n = 2;; ++n)
        if (const auto s = stem + " (" + juce::String (n) + ")"; ! taken (s))
            return s;
}
} // namespace takenames
