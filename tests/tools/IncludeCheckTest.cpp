// cmake/CheckIncludes.cmake, which every build runs before the core: the includes that would reach past the core's
// include root are refused, the project's ordinary ones are not.
#include "support/RunProgram.h"
#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace velmora
{
TEST (IncludeCheck, RefusesIncludesThatClimbOrStartAtTheRootAndOnlyThose)
{
    // Case: file under the checked tree, its include line, refused
    struct Case
    {
        const char* file;
        const char* include;
        bool refused;
    };
    constexpr Case cases[] = {
        { "source/processor/Processor.cpp", "#include \"../render/ImageBlit.h\"", true }, // from the file's own folder
        { "source/dsp/Biquad.h", "#  include <processor/../theme/Palettes.h>", true }, // through the include root's link
        { "tools/cli/Main.cpp", "#include \"/usr/share/velmora/source/editor/Layout.h\"", true },
        { "tests/dsp/BiquadTest.cpp", "#include \"../support/Signals.h\"", true },
        { "source/processor/Processor.cpp", "#include \"dsp/LoudnessMeter.h\"", false },
        { "source/processor/Processor.cpp", "#include <juce_core/juce_core.h>", false },
        { "source/processor/Processor.cpp", "#include \"processor/Step..Two.h\"", false }, // dots, but no climb
        { "source/render/ImageBlit.cpp", "// see #include \"../x.h\" in the notes", false }, // not an include
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.include);
        const test::TemporaryFolder root ("velmora-includes");
        const auto file = root.get().getChildFile (c.file);
        ASSERT_TRUE (file.create());
        ASSERT_TRUE (file.replaceWithText ("#pragma once\n\n" + juce::String (c.include) + "\n"));
        const auto run = test::runProgram ({ VELMORA_CMAKE, "-DROOT=" + root.get().getFullPathName(), "-P", VELMORA_SOURCE_DIR "/cmake/CheckIncludes.cmake" });
        EXPECT_EQ (run.status != 0, c.refused) << run.output;
        if (c.refused)
        {
            EXPECT_TRUE (run.output.contains (c.file)) << "names the file: " << run.output;
        }
    }
}
} // namespace velmora
