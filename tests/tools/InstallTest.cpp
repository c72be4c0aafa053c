// `cmake --install` as a user runs it: into a prefix of their choosing, and again over an older installation; and
// what the set-up script tells a user whose PATH lacks the folder it installs the tools into.
#include "support/AppSession.h"
#include "support/RunProgram.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velmora
{
namespace
{
    using test::runProgram;

    /** Every file under the folder, by its path relative to it, sorted. */
    juce::StringArray filesUnder (const juce::File& folder)
    {
        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            paths.add (entry.getFile().getRelativePathFrom (folder));
        paths.sort (false);
        return paths;
    }
} // namespace

TEST (Install, PutsTheToolsBundlesAndLicencesUnderThePrefixAndReplacesAnOlderInstallation)
{
    const test::TemporaryFolder temporary ("velmora-install");
    ASSERT_TRUE (temporary.get().isDirectory());
    const auto prefix = temporary.get().getChildFile ("prefix");
    const juce::StringArray install { VELMORA_CMAKE, "--install", VELMORA_BUILD_DIR, "--prefix", prefix.getFullPathName() };

    // An older installation: a file its bundle had that this build's has not, one its doc folder had, and an older
    // tool; beside it, another program's tool in the shared bin folder, which stays.
    ASSERT_TRUE (prefix.getChildFile ("lib/lv2/Velmora.lv2/presets.ttl").create());
    ASSERT_TRUE (prefix.getChildFile ("share/doc/velmora/CHANGES.txt").create());
    ASSERT_TRUE (prefix.getChildFile ("bin/velmora-cli").create());
    ASSERT_TRUE (prefix.getChildFile ("bin/velmora-cli").replaceWithText ("#!/bin/sh\necho old\n"));
    ASSERT_TRUE (prefix.getChildFile ("bin/other-tool").create());

    const auto installed = runProgram (install);
    ASSERT_EQ (installed.status, 0) << installed.output;
    const juce::StringArray expected {
        "bin/other-tool",
        "bin/velmora",
        "bin/velmora-cli",
        "lib/lv2/Velmora.lv2/dsp.ttl",
        "lib/lv2/Velmora.lv2/libVelmora.so",
        "lib/lv2/Velmora.lv2/manifest.ttl",
        "lib/lv2/Velmora.lv2/ui.ttl",
        "lib/lv2/VelmoraMono.lv2/dsp.ttl",
        "lib/lv2/VelmoraMono.lv2/libVelmora.so",
        "lib/lv2/VelmoraMono.lv2/manifest.ttl",
        "lib/lv2/VelmoraMono.lv2/ui.ttl",
        "lib/vst3/Velmora.vst3/Contents/x86_64-linux/Velmora.so",
        "share/doc/velmora/Inter-OFL.txt",
        "share/doc/velmora/LICENSE",
        "share/doc/velmora/README.md",
        "share/doc/velmora/SpaceGrotesk-OFL.txt",
        "share/doc/velmora/docs/pointer-readout.png",
    };
    EXPECT_EQ (filesUnder (prefix).joinIntoString ("\n"), expected.joinIntoString ("\n"));

    const auto version = runProgram ({ prefix.getChildFile ("bin/velmora-cli").getFullPathName(), "--version" });
    EXPECT_EQ (version.status, 0);
    EXPECT_EQ (version.output.trim(), "velmora-cli 1.0.0");

    const auto app = runProgram ({ "env", "-u", "DISPLAY", prefix.getChildFile ("bin/velmora").getFullPathName() });
    EXPECT_EQ (app.status, 1) << "the standalone app, refusing to start without a display";
    EXPECT_TRUE (app.output.contains ("cannot open a window")) << app.output;

    // The installed LV2 bundles name their plug-ins by the same URIs wherever they lie.
    const auto listed = runProgram ({ "env", "LV2_PATH=" + prefix.getChildFile ("lib/lv2").getFullPathName(), "lv2ls" });
    EXPECT_EQ (listed.status, 0);
    EXPECT_EQ (listed.output.trim(), "https://orvane.example/plugins/velmora\nhttps://orvane.example/plugins/velmora-mono");

    const auto again = runProgram (install);
    EXPECT_EQ (again.status, 0) << again.output;
    EXPECT_EQ (filesUnder (prefix).joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST (Install, TellsAUserWithoutTheToolsFolderOnPathHowToAddIt)
{
    // Debian's login files as a new user and root get them, beside the two that bash reads first when they exist.
    const juce::File newUsersProfile ("/etc/skel/.profile"), rootsProfile ("/usr/share/base-files/dot.profile");
    ASSERT_TRUE (newUsersProfile.existsAsFile());
    ASSERT_TRUE (rootsProfile.existsAsFile());
    struct Home
    {
        const char* what;
        std::vector<std::pair<const char*, juce::File>> files; // an empty file where no source is given
        bool onPath;
        const char* said;
    };
    const Home homes[] = {
        { "on PATH already", { { ".profile", rootsProfile } }, true, "" },
        { "a new user's", { { ".profile", newUsersProfile } }, false, "      Your ~/.profile adds it at your next login.\n" },
        { "root's", { { ".profile", rootsProfile } }, false, ">> ~/.profile" },
        { "a new user's with a .bash_profile", { { ".profile", newUsersProfile }, { ".bash_profile", {} } }, false, ">> ~/.bash_profile" },
        { "a new user's with a .bash_login", { { ".profile", newUsersProfile }, { ".bash_login", {} } }, false, ">> ~/.bash_login" },
        { "without login files", {}, false, ">> ~/.profile" },
    };
    for (const auto& home : homes)
    {
        SCOPED_TRACE (home.what);
        const test::TemporaryFolder temporary ("velmora-install");
        const auto& folder = temporary.get();
        ASSERT_TRUE (folder.isDirectory());
        for (const auto& [name, source] : home.files)
            ASSERT_TRUE (source == juce::File() ? folder.getChildFile (name).create() : source.copyFileTo (folder.getChildFile (name)));
        const auto tools = folder.getChildFile (".local/bin");
        ASSERT_TRUE (tools.createDirectory()); // as the script leaves it before the note
        const auto inHome = [&folder] (const juce::String& command)
        { return runProgram ({ "env", "-i", "HOME=" + folder.getFullPathName(), "bash", "-c", command }); };
        const auto loginPathHasTools = [&]
        {
            const auto login = runProgram ({ "env", "-i", "HOME=" + folder.getFullPathName(), "bash", "-l", "-c", "echo \":$PATH:\"" });
            EXPECT_EQ (login.status, 0) << login.output;
            return login.output.contains (":" + tools.getFullPathName() + ":");
        };

        const auto path = juce::String (home.onPath ? tools.getFullPathName() + ":" : "") + "/usr/bin:/bin";
        const auto note = inHome ("PATH=" + path + " bash " + juce::String (VELMORA_SOURCE_DIR "/scripts/path-note.sh").quoted());
        ASSERT_EQ (note.status, 0) << note.output;
        if (home.onPath)
        {
            EXPECT_EQ (note.output, "");
            continue;
        }
        EXPECT_TRUE (note.output.startsWith ("Note: " + tools.getFullPathName() + " is not on your PATH")) << note.output;
        EXPECT_TRUE (note.output.contains (home.said)) << note.output;

        // What it says is true: the next login has the folder on PATH, after the command it gives when there is one.
        const auto advice = note.output.fromFirstOccurrenceOf ("run: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        if (advice.isEmpty())
            EXPECT_TRUE (loginPathHasTools());
        else
        {
            EXPECT_FALSE (loginPathHasTools());
            const auto followed = inHome (advice);
            ASSERT_EQ (followed.status, 0) << followed.output;
            EXPECT_TRUE (loginPathHasTools()) << advice;
        }
    }
}
} // namespace velmora
