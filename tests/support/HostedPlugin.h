#pragma once

#include "support/TemporaryFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace velmora::test
{
/** The built plug-ins as hosts find them: the VST3 bundle, which takes a mono or a stereo layout from its host, and
    the two LV2 bundles, whose ports are fixed: "Velmora" (stereo) and "Velmora Mono". */
enum class PluginBuild
{
    vst3,
    lv2,
    lv2Mono
};

inline const std::vector<PluginBuild> allBuilds { PluginBuild::vst3, PluginBuild::lv2, PluginBuild::lv2Mono };

/** The build's name in test names and messages. */
inline std::string buildName (PluginBuild build)
{
    switch (build)
    {
    case PluginBuild::vst3:
        return "VST3";
    case PluginBuild::lv2:
        return "LV2";
    case PluginBuild::lv2Mono:
        return "LV2Mono";
    }
    return {};
}

/** Prints the build by its name in test results. */
inline void PrintTo (PluginBuild build, std::ostream* out)
{
    *out << buildName (build);
}

/** A hosted case run once for each build: a suite names it (`using HostedState = BuildCase;`) and instantiates it
    over `allBuilds`, named by `buildTestName`. */
class BuildCase : public ::testing::TestWithParam<PluginBuild>
{
};

/** Names a case after its build. */
inline std::string buildTestName (const ::testing::TestParamInfo<PluginBuild>& info)
{
    return buildName (info.param);
}

inline bool isLv2 (PluginBuild build)
{
    return build != PluginBuild::vst3;
}

/** The built bundle (a folder). */
inline juce::File builtBundle (PluginBuild build = PluginBuild::vst3)
{
    switch (build)
    {
    case PluginBuild::vst3:
        return juce::File (VELMORA_VST3_PATH);
    case PluginBuild::lv2:
        return juce::File (VELMORA_LV2_PATH);
    case PluginBuild::lv2Mono:
        return juce::File (VELMORA_LV2_MONO_PATH);
    }
    return {};
}

/** The LV2 plug-in's URI, its identity in every host session; empty for the VST3. */
inline juce::String lv2Uri (PluginBuild build)
{
    switch (build)
    {
    case PluginBuild::vst3:
        return {};
    case PluginBuild::lv2:
        return VELMORA_LV2_URI;
    case PluginBuild::lv2Mono:
        return VELMORA_LV2_MONO_URI;
    }
    return {};
}

/** The channel counts a host can give the build, the same in and out. */
inline std::vector<int> channelCountsOf (PluginBuild build)
{
    switch (build)
    {
    case PluginBuild::vst3:
        return { 1, 2 };
    case PluginBuild::lv2:
        return { 2 };
    case PluginBuild::lv2Mono:
        return { 1 };
    }
    return {};
}

namespace detail
{
    /** Sets an environment variable for its lifetime. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* nameIn, const juce::String& value)
            : name (nameIn)
        {
            if (const auto* old = std::getenv (name))
                previous = old;
            setenv (name, value.toRawUTF8(), 1);
        }

        ~ScopedEnvironment()
        {
            if (previous)
                setenv (name, previous->c_str(), 1);
            else
                unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;
    };

    /** The framework's LV2 hosting with the build's bundles. When it starts it reads the user's LV2 folder
        (~/.lv2) and the system's, and of two plug-ins with one URI it keeps the first found: the set-up script
        installs the plug-ins into ~/.lv2 (as other checkouts on the machine may), so while it starts, HOME names
        an empty folder. */
    inline std::unique_ptr<juce::LV2PluginFormat> lv2HostingWithTheBuild()
    {
        std::unique_ptr<juce::LV2PluginFormat> format;
        {
            const TemporaryFolder emptyHome ("velmora-empty-home");
            const ScopedEnvironment home ("HOME", emptyHome.get().getFullPathName());
            format = std::make_unique<juce::LV2PluginFormat>();
        }
        format->searchPathsForPlugins (juce::FileSearchPath (builtBundle (PluginBuild::lv2).getParentDirectory().getFullPathName()), false, false);
        return format;
    }

    /** True when the library is loaded into this process. */
    inline bool isLoaded (const juce::File& library)
    {
        auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        dlclose (handle);
        return true;
    }
} // namespace detail

/** The framework's hosting of the build's format, with the build's bundle in reach. */
inline std::unique_ptr<juce::AudioPluginFormat> hostingFor (PluginBuild build)
{
    if (isLv2 (build))
        return detail::lv2HostingWithTheBuild();
    return std::make_unique<juce::VST3PluginFormat>();
}

/** The build's plug-in as the format's hosting describes it; false with the reason in error. */
inline bool describeBuild (juce::AudioPluginFormat& format, PluginBuild build, juce::PluginDescription& description, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, isLv2 (build) ? lv2Uri (build) : builtBundle (build).getFullPathName());
    if (types.size() != 1)
    {
        error = juce::String (types.size()) + " plug-ins found for " + builtBundle (build).getFullPathName();
        return false;
    }
    description = *types[0];
    return true;
}

/** Loads the built bundle through the framework's VST3 or LV2 hosting, as a host would; null with the reason in
    error. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltBundle (PluginBuild build, double sampleRate, int blockSize, juce::String& error)
{
    const auto format = hostingFor (build);
    juce::PluginDescription description;
    if (! describeBuild (*format, build, description, error))
        return nullptr;
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
    const auto library = builtBundle (build).getChildFile ("libVelmora.so");
    if (instance != nullptr && isLv2 (build) && ! detail::isLoaded (library))
    {
        error = lv2Uri (build) + " came from another bundle than " + library.getFullPathName() + " (an installed copy in the system's LV2 folders?)";
        return nullptr;
    }
    return instance;
}

/** Loads the built bundle for a test at 48 kHz in 512-sample blocks; a failure to load fails the test. */
inline std::unique_ptr<juce::AudioPluginInstance> loadForTest (PluginBuild build = PluginBuild::vst3)
{
    juce::String error;
    auto instance = loadBuiltBundle (build, 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << buildName (build) << ": " << error;
    return instance;
}

namespace detail
{
    inline bool isLv2Instance (juce::AudioPluginInstance& instance)
    {
        return instance.getPluginDescription().pluginFormatName == "LV2";
    }

    /** Where the plug-in's chunk lies in the state text the framework's LV2 hosting saves: the base64 value of the
        wrapper's "StateString" property. Empty when there is none. */
    inline juce::Range<int> lv2ChunkRange (const juce::String& hostState)
    {
        const auto property = hostState.indexOf (":StateString>");
        const auto open = property < 0 ? -1 : hostState.indexOfChar (property, '"');
        const auto close = open < 0 ? -1 : hostState.indexOfChar (open + 1, '"');
        return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
    }
} // namespace detail

/** The plug-in's own chunk as the host saves it. The framework's VST3 hosting keeps the component's stream as
    base64 text in the "IComponent" element of its blob, and the wrapper appends its own data after the chunk; its
    LV2 hosting saves the plug-in's LV2 state as Turtle text, where the wrapper stores the chunk in base64. */
inline juce::MemoryBlock savedPluginChunk (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, stream;
    instance.getStateInformation (hostState);
    if (detail::isLv2Instance (instance))
    {
        const auto text = hostState.toString();
        stream.fromBase64Encoding (text.substring (detail::lv2ChunkRange (text).getStart(), detail::lv2ChunkRange (text).getEnd()));
        return stream;
    }
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
        if (const auto* component = xml->getChildByName ("IComponent"))
            stream.fromBase64Encoding (component->getAllSubText());
    if (stream.getSize() < 8)
        return stream;
    const auto chunkSize = (size_t)juce::ByteOrder::littleEndianInt (static_cast<const char*> (stream.getData()) + 4) + 9;
    return juce::MemoryBlock (stream.getData(), std::min (chunkSize, stream.getSize()));
}

/** Restores a plug-in chunk the way a host restores a project: inside the host's saved state. */
inline void restorePluginChunk (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    if (detail::isLv2Instance (instance))
    {
        const auto text = hostState.toString();
        const auto range = detail::lv2ChunkRange (text);
        ASSERT_FALSE (range.isEmpty()) << text;
        const auto restored = text.replaceSection (range.getStart(), range.getLength(), chunk.toBase64Encoding());
        instance.setStateInformation (restored.toRawUTF8(), (int)restored.getNumBytesAsUTF8());
        return;
    }
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*xml, hostState);
    instance.setStateInformation (hostState.getData(), (int)hostState.getSize());
}

/** Ignores X protocol errors as hosts and the framework's own applications do: a bare X server without a window
    manager lacks atoms such as WM_PROTOCOLS, and Xlib's default handler would end the process. Call it before a
    test puts a window on the display. */
inline void ignoreXErrorsAsHostsDo()
{
    using Handler = int (*) (void*, void*);
    static auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY);
    if (xlib == nullptr)
        return;
    if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (xlib, "XSetErrorHandler")))
        setHandler ([] (void*, void*)
            { return 0; });
}

/** A play head whose transport state a test sets between blocks. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }

    bool hasPosition = true;
    bool playing = false;
};
} // namespace velmora::test
