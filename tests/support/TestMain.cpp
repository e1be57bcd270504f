#include "core/AppDataFolder.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#if JUCE_LINUX
#include <dlfcn.h>

namespace
{
/** The program, a standalone application, has the framework install an X error handler
    that ignores errors; a test process is none, so Xlib's default handler would end it on
    the first one. Window tests run in parallel and meet such errors: asking whether the
    focus lies in one of our windows walks the focused window's tree, and that window
    may belong to another test that has just closed it (BadWindow). The same handler
    here. */
void ignoreXErrors()
{
    using Handler = int (*) (void* display, void* event);
    using SetHandler = Handler (*) (Handler);
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
} // namespace
#endif

namespace
{
/** The notices of damaged data files are kept for the window, process-wide: one that a
    test leaves (many damage files on purpose) never reaches the next test's play page. */
class DamagedFileNoticesCleared final : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { settings::takeDamagedFileNotices(); }
};
} // namespace

// The framework must be initialised so that components, the look-and-feel,
// timers and the message manager work inside tests.
int main (int argc, char** argv)
{
#if JUCE_LINUX
    // ctest runs many test processes at once; as clients of one JACK server they can
    // stall its client start-up and shutdown. Every play page and engine a test builds
    // would open the default device, so only the tests that ask for the real server
    // (TISKALON_TEST_JACK_SERVER) reach it; the rest find no JACK server at all.
    const char* server = std::getenv ("JACK_DEFAULT_SERVER");
    setenv ("TISKALON_TEST_JACK_SERVER", server != nullptr ? server : "default", 0);
    setenv ("JACK_DEFAULT_SERVER", "tiskalon-tests-without-jack", 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);

    // A home of its own: a test that restores the "real" data folder, or code that
    // reaches for it directly, then still lands in a throw-away folder, never in the
    // user's ~/.config.
    char homeTemplate[] = "/tmp/tiskalon-test-home-XXXXXX";
    const char* const testHome = mkdtemp (homeTemplate);
    if (testHome != nullptr)
        setenv ("HOME", testHome, 1);
#endif

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new DamagedFileNoticesCleared());
    juce::ScopedJuceInitialiser_GUI juce;
#if JUCE_LINUX
    ignoreXErrors();
#endif

    // Whatever a test builds (the play page writes its settings when destroyed), the
    // user's own data folder is never touched; tests that need a folder of their own
    // set another one and restore this one.
    const auto dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("tiskalon-tests-" + juce::Uuid().toString());
    appdata::setAppDataFolderOverride (dataFolder);

    const int result = RUN_ALL_TESTS();
    dataFolder.deleteRecursively();
#if JUCE_LINUX
    if (testHome != nullptr)
        juce::File (testHome).deleteRecursively();
#endif
    return result;
}
