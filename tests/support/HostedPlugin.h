#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <dlfcn.h>

namespace velmora::test
{
/** The built Velmora.vst3 bundle. */
inline juce::File builtBundle()
{
    return juce::File (VELMORA_VST3_PATH);
}

/** Loads the built bundle through the framework's VST3 hosting, as a host would; null with the reason in error. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltBundle (double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, builtBundle().getFullPathName());
    if (types.isEmpty())
    {
        error = "no plug-in found in " + builtBundle().getFullPathName();
        return nullptr;
    }
    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

/** Loads the built bundle for a test at 48 kHz in 512-sample blocks; a failure to load fails the test. */
inline std::unique_ptr<juce::AudioPluginInstance> loadForTest()
{
    juce::String error;
    auto instance = loadBuiltBundle (48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** The plug-in's own chunk as the host saves it: the framework's VST3 hosting keeps the component's stream as
    base64 text in the "IComponent" element of its blob, and the wrapper appends its own data after the chunk. */
inline juce::MemoryBlock savedPluginChunk (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, stream;
    instance.getStateInformation (hostState);
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
        if (const auto* component = xml->getChildByName ("IComponent"))
            stream.fromBase64Encoding (component->getAllSubText());
    if (stream.getSize() < 8)
        return stream;
    const auto chunkSize = (size_t)juce::ByteOrder::littleEndianInt (static_cast<const char*> (stream.getData()) + 4) + 9;
    return juce::MemoryBlock (stream.getData(), std::min (chunkSize, stream.getSize()));
}

/** Restores a plug-in chunk the way a host restores a project: inside the host's blob. */
inline void restorePluginChunk (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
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
