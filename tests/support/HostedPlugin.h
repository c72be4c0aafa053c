#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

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
