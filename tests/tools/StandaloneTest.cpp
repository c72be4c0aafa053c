// The standalone app as a user starts it from a terminal without a desktop session.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace velmora
{
TEST (StandaloneApp, ExitsWithAMessageWhenThereIsNoDisplay)
{
    const auto err = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-standalone", ".txt");
    // Case: the display the app is given
    for (const auto* display : { "", ":4711" })
    {
        SCOPED_TRACE (display);
        const auto command = juce::String ("DISPLAY=") + display + " " + juce::String (VELMORA_STANDALONE_PATH).quoted() + " 2> " + err.getFullPathName().quoted();
        const auto raw = std::system (command.toRawUTF8());
        ASSERT_TRUE (WIFEXITED (raw)) << "ended by a signal";
        EXPECT_EQ (WEXITSTATUS (raw), 1);
        EXPECT_TRUE (err.loadFileAsString().contains ("cannot open a window")) << err.loadFileAsString();
    }
    err.deleteFile();
}
} // namespace velmora
