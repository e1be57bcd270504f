#include "settings/SettingsFile.h"

#include "app/AtomicFile.h"

namespace settings
{
bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    return atomicfile::replace (target, text);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    // Loading the text first validates its UTF-8 (invalid bytes are read as Windows-1252);
    // the framework's parser reads raw file bytes unchecked and can run past their end.
    const auto text = file.loadFileAsString();
    return text.isEmpty() ? nullptr : juce::parseXML (text);
}

juce::File backupFileFor (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bak");
}

bool isUnreadableSettingsFile (const juce::File& file, juce::StringRef expectedRootTag)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return false;

    const auto document = parseXmlFile (file);
    return document == nullptr || ! document->hasTagName (expectedRootTag);
}

bool keepBackupCopy (const juce::File& file)
{
    return file.copyFileTo (backupFileFor (file));
}

bool writeXmlSettingsFile (const juce::File& target, const juce::XmlElement& document)
{
    if (isUnreadableSettingsFile (target, document.getTagName()) && ! keepBackupCopy (target))
        return false;

    return replaceFileAtomically (target, document.toString());
}
} // namespace settings
