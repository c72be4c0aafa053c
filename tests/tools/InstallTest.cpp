// `cmake --install` as a user runs it: into a prefix of their choosing, and again over an older installation.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
    /** Runs a program with its arguments; its exit status and everything it printed. */
    std::pair<int, juce::String> run (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "could not start " + arguments[0] };
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        return { (int)process.getExitCode(), output };
    }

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
    const auto prefix = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-install", "");
    const juce::StringArray install { VELMORA_CMAKE, "--install", VELMORA_BUILD_DIR, "--prefix", prefix.getFullPathName() };

    // An older installation: a file its bundle had that this build's has not, and an older tool.
    ASSERT_TRUE (prefix.getChildFile ("lib/lv2/Velmora.lv2/presets.ttl").create());
    ASSERT_TRUE (prefix.getChildFile ("bin/velmora-cli").create());
    ASSERT_TRUE (prefix.getChildFile ("bin/velmora-cli").replaceWithText ("#!/bin/sh\necho old\n"));

    const auto [status, output] = run (install);
    ASSERT_EQ (status, 0) << output;
    const juce::StringArray expected {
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
    };
    EXPECT_EQ (filesUnder (prefix).joinIntoString ("\n"), expected.joinIntoString ("\n"));

    const auto version = run ({ prefix.getChildFile ("bin/velmora-cli").getFullPathName(), "--version" });
    EXPECT_EQ (version.first, 0);
    EXPECT_EQ (version.second.trim(), "velmora-cli 1.0.0");

    const auto app = run ({ "env", "-u", "DISPLAY", prefix.getChildFile ("bin/velmora").getFullPathName() });
    EXPECT_EQ (app.first, 1) << "the standalone app, refusing to start without a display";
    EXPECT_TRUE (app.second.contains ("cannot open a window")) << app.second;

    // The installed LV2 bundles name their plug-ins by the same URIs wherever they lie.
    const auto listed = run ({ "env", "LV2_PATH=" + prefix.getChildFile ("lib/lv2").getFullPathName(), "lv2ls" });
    EXPECT_EQ (listed.first, 0);
    EXPECT_EQ (listed.second.trim(), "https://orvane.example/plugins/velmora\nhttps://orvane.example/plugins/velmora-mono");

    const auto again = run (install);
    EXPECT_EQ (again.first, 0) << again.second;
    EXPECT_EQ (filesUnder (prefix).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    prefix.deleteRecursively();
}
} // namespace velmora
