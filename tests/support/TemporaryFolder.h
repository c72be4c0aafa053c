#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace velmora::test
{
/** A folder of the test's own, made atomically (mkdtemp) under $VELMORA_TEST_TMP (ctest sets it for each build
    folder) or the system's temporary folder, so that tests running at once, from one build or several, never
    share one. Deleted with what it holds when it goes. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const char* prefix)
    {
        const auto* base = std::getenv ("VELMORA_TEST_TMP");
        const auto parent = base != nullptr && *base != 0 ? juce::File (base) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        parent.createDirectory();
        auto name = parent.getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
        if (mkdtemp (name.data()) != nullptr)
            folder = juce::File (name);
        EXPECT_TRUE (folder.isDirectory()) << "no temporary folder in " << parent.getFullPathName();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    /** The folder; the parent folder's root when it could not be made, so a test fails on its own checks. */
    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};
} // namespace velmora::test
