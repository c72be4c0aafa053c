// The LV2 bundles as the LV2 tools read them: lv2_validate (against LV2's own schemas), lilv's lv2info
// (what every lilv-based host sees) and sordi (the Turtle as plain triples).
#include "support/HostedPlugin.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    /** lv2info's description of the build's plug-in, with the build's bundles and the system's LV2 definitions
        (for the class names) as the only LV2 folders. */
    ProgramRun lv2info (PluginBuild build)
    {
        const auto path = builtBundle (build).getParentDirectory().getFullPathName() + ":/usr/lib/lv2";
        return runProgram ({ "env", "LV2_PATH=" + path, "lv2info", lv2Uri (build) });
    }

    /** The values of one field of lv2info's output in order, joined by " | " ("Symbol:" gives every port's
        symbol, "Name:" the plug-in's name and then every port's). */
    juce::String fieldValues (const juce::String& output, const juce::String& field)
    {
        juce::StringArray values;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.trimStart().startsWith (field))
                values.add (line.fromFirstOccurrenceOf (field, false, false).trim());
        return values.joinIntoString (" | ");
    }

    struct Lv2Expectation
    {
        PluginBuild build;
        const char* name;
        juce::StringArray portSymbols;
    };

    const Lv2Expectation lv2Builds[] = {
        { PluginBuild::lv2, "Velmora", { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency", "freeWheeling", "enabled" } },
        { PluginBuild::lv2Mono, "Velmora Mono", { "audio_in_1", "audio_out_1", "in", "out", "latency", "freeWheeling", "enabled" } },
    };
} // namespace

TEST (Lv2Bundle, PassesLv2ValidateAgainstTheLv2Schemas)
{
    for (const auto& expected : lv2Builds)
    {
        SCOPED_TRACE (buildName (expected.build));
        juce::StringArray arguments { "lv2_validate" };
        for (const auto* file : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        {
            ASSERT_TRUE (builtBundle (expected.build).getChildFile (file).existsAsFile()) << file;
            arguments.add (builtBundle (expected.build).getChildFile (file).getFullPathName());
        }
        const auto run = runProgram (arguments);
        EXPECT_EQ (run.status, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("Found 0 errors")) << run.output;
    }
}

TEST (Lv2Bundle, LilvShowsTheUriTheClassThePortsAndTheUi)
{
    for (const auto& expected : lv2Builds)
    {
        SCOPED_TRACE (buildName (expected.build));
        const auto run = lv2info (expected.build);
        ASSERT_EQ (run.status, 0) << run.output;
        const auto uri = lv2Uri (expected.build);
        EXPECT_TRUE (uri.startsWith ("https://orvane.example/plugins/"));
        EXPECT_EQ (juce::StringArray::fromLines (run.output)[0], uri);
        EXPECT_TRUE (fieldValues (run.output, "Name:").startsWith (juce::String (expected.name) + " | Audio In 1 | "));
        EXPECT_EQ (fieldValues (run.output, "Author:"), "Orvane");
        EXPECT_EQ (fieldValues (run.output, "Author Email:"), "") << "no e-mail, as the VST3 has none";
        const auto binary = "file://" + builtBundle (expected.build).getChildFile ("libVelmora.so").getFullPathName();
        EXPECT_EQ (fieldValues (run.output, "Binary:"), binary + " | " + binary) << "the plug-in's and its UI's";
        EXPECT_EQ (fieldValues (run.output, "Presets:"), "");

        // The plug-in's class, then its UI's: an X11 window embedded by the host.
        EXPECT_EQ (fieldValues (run.output, "Class:"), "Analyser Plugin | http://lv2plug.in/ns/extensions/ui#X11UI");
        const auto lines = juce::StringArray::fromLines (run.output);
        EXPECT_EQ (lines[lines.indexOf ("\tUIs:") + 1].trim(), uri + ":UI");

        // Audio in and out, the framework's event ports, and its latency, free-wheeling and enabled ports; no
        // other control.
        EXPECT_EQ (fieldValues (run.output, "Symbol:"), expected.portSymbols.joinIntoString (" | "));
        EXPECT_EQ (fieldValues (run.output, "Has latency:"), "yes, reported by port " + juce::String (expected.portSymbols.indexOf ("latency")));
    }
}

TEST (Lv2Bundle, DescribesAReleaseAndItsLicence)
{
    // LV2 reads minor version 0 and odd numbers as development builds, which hosts may hide; hosts compare the
    // versions in the manifest. Their plug-in lists show the licence from the plug-in's description.
    for (const auto& expected : lv2Builds)
        for (const auto* file : { "manifest.ttl", "dsp.ttl" })
        {
            SCOPED_TRACE (buildName (expected.build) + " " + file);
            const auto run = runProgram ({ "sordi", builtBundle (expected.build).getChildFile (file).getFullPathName() });
            ASSERT_EQ (run.status, 0) << run.output;
            const auto subject = "<" + lv2Uri (expected.build) + "> ";
            const juce::String integer ("^^<http://www.w3.org/2001/XMLSchema#integer> .");
            EXPECT_TRUE (run.output.contains (subject + "<http://lv2plug.in/ns/lv2core#minorVersion> \"100\"" + integer)) << run.output;
            EXPECT_TRUE (run.output.contains (subject + "<http://lv2plug.in/ns/lv2core#microVersion> \"0\"" + integer)) << run.output;
            if (juce::String (file) == "dsp.ttl")
            {
                EXPECT_TRUE (run.output.contains (subject + "<http://usefulinc.com/ns/doap#license> <https://spdx.org/licenses/GPL-3.0-only> ."))
                    << run.output;
            }
        }
    const auto dsp = runProgram ({ "sordi", builtBundle (PluginBuild::lv2).getChildFile ("dsp.ttl").getFullPathName() });
    EXPECT_TRUE (dsp.output.contains ("<http://usefulinc.com/ns/doap#revision> \"1.0.0\" .")) << dsp.output;
}
} // namespace velmora
