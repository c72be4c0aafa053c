// `cmake --install` as a user runs it: into a prefix of their choosing, and again over an older installation.
#include "support/RunProgram.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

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
    const auto prefix = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-install", "");
    const juce::StringArray install { VELMORA_CMAKE, "--install", VELMORA_BUILD_DIR, "--prefix", prefix.getFullPathName() };

    // An older installation: a file its bundle had that this build's has not, and an older tool.
    ASSERT_TRUE (prefix.getChildFile ("lib/lv2/Velmora.lv2/presets.ttl").create());
    ASSERT_TRUE (prefix.getChildFile ("bin/velmora-cli").create());
    ASSERT_TRUE (prefix.getChildFile ("bin/velmora-cli").replaceWithText ("#!/bin/sh\necho old\n"));

    const auto installed = runProgram (install);
    ASSERT_EQ (installed.status, 0) << installed.output;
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
    prefix.deleteRecursively();
}
} // namespace velmora
