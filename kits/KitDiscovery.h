#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** Where kits are found, the saved kit roots and last kit, and the list of kits the
    play screen offers. Message thread only; nothing here keeps state. */
namespace kits
{
/** Label and status text of the built-in kit of synthetic sounds. */
inline constexpr const char* studioDefaultName = "Studio Default";

//==============================================================================
// Paths

/** Two paths are the same when they are equal as paths or name the same file-system
    object. Empty paths are the same only as each other. */
bool samePath (const juce::File& a, const juce::File& b);

/** The file system's canonical path, or the path as given when it cannot be formed. */
juce::File canonicalForm (const juce::File& f);

/** The text with only the letters A to Z lowered (other characters as they are). */
juce::String lowerAscii (const juce::String& text);

/** The "kits" folder inside the data folder; not created here. */
juce::File standardKitsFolder();

//==============================================================================
// "kit-roots-v83.xml" and "kit-v41.txt"

/** The saved roots in file order; only absolute paths are kept. Missing or malformed
    file: empty. */
std::vector<juce::File> readKitRoots();

/** Writes the whole list after creating the data folder; failures are ignored. */
void writeKitRoots (const std::vector<juce::File>& roots);

/** Appends an existing folder to the saved roots unless it is already among them.
    Returns true when the file was written. */
bool addKitRoot (const juce::File& folder);

/** The trimmed text of "kit-v41.txt"; empty when missing. */
juce::String readLastKitText();

/** Writes the kit's full path (empty for the built-in kit) after creating the data
    folder; failures are ignored. */
void writeLastKit (const juce::File& kitFolder);

/** The last kit to reload at start-up: the path of "kit-v41.txt" when it is absolute
    and names an existing folder, else an empty File (the built-in kit). */
juce::File lastKitToReload();

//==============================================================================
// Discovery

/** Kit folders directly under a root: the root itself when it is a kit; otherwise its
    kit entries, then "kit-template" and "kits" (each as a kit, or the kits in it). */
std::vector<juce::File> scanKitRoot (const juce::File& folder);

/** True when a start folder is an installation or source folder of this program,
    judged by its name (and, for names without a version, a build file in it). */
bool isApplicationFolder (const juce::File& folder);

/** The places discoverKits searches. */
struct DiscoveryPlaces
{
    juce::File standardKits;
    juce::File workingDirectory;
    juce::File executableFolder;
    juce::File preferredKit; // empty for none
    std::vector<juce::File> savedRoots;
};

/** Every kit found in the places, in discovery order, each once. */
std::vector<juce::File> discoverKits (const DiscoveryPlaces& places);

//==============================================================================
// The kit list

/** One kit of the list, with its combo-box label. */
struct KitListItem
{
    juce::File folder;
    juce::String label;
    juce::File hydrogenSource; // for a Hydrogen kit: its own folder (folder is then it or its copy)
};

/** Sorts kits by lower-case folder name (ties by path) and labels them; folders that
    share a name get the name of the folder two levels up in brackets. */
std::vector<KitListItem> buildKitList (std::vector<juce::File> candidates);

/** The preferred kit for discovery: the current kit when it is an existing folder,
    otherwise the saved last kit when its path is absolute, otherwise none. */
juce::File preferredKit (const juce::File& currentKit, const juce::String& lastKitText);

/** The whole list as the play screen shows it, searched from the usual places: the
    standard kits folder, the working directory, the executable's folder, the
    preferred kit and the saved roots. */
std::vector<KitListItem> findKitList (const juce::File& currentKit);

/** Combo-box id of the current kit: 1 for the built-in kit or a kit not in the list,
    else its position + 2. */
int comboIdForKit (const std::vector<KitListItem>& list, const juce::File& currentKit);

/** The kit a combo-box id stands for: id 1 the built-in kit (an empty File), id k + 2
    the k-th kit of the list. Nothing for any other id. */
std::optional<juce::File> kitForComboId (const std::vector<KitListItem>& list, int id);

//==============================================================================
// "Cargar kit"

/** What choosing a folder in "Cargar kit" leads to. */
struct ChosenFolder
{
    enum class Action
    {
        none,     // not an existing folder
        loadKit,  // the folder is a kit: load it
        noKits,   // neither a kit nor holds kits
        kitsFound // holds kits: the folder was added to the roots
    };

    Action action = Action::none;
    int kitCount = 0;
    juce::String status; // for noKits and kitsFound
};

/** Judges a chosen folder; for a folder of kits it also adds it to the saved roots.
    Loading and refreshing the list are the caller's. */
ChosenFolder examineChosenFolder (const juce::File& folder);
} // namespace kits
