#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora
{
/** Where a container's audio data starts and how many bytes of it the header announces. */
struct DataChunk
{
    juce::int64 offset = 0;
    juce::int64 declaredBytes = 0;
    bool streamed = false; // the size fields hold the 0xFFFFFFFF a streaming writer leaves behind
};

/** The data chunk a WAV, RF64, W64, AIFF, AIFF-C or AU header announces, read from the open file; nullopt for
    other formats or a header it cannot follow. The reader trusts the bytes present over such a header, so this is
    how a cut-short file is noticed. */
std::optional<DataChunk> findDataChunk (int fd, juce::int64 fileSize);

/** The value of the comment named name (compared without case) in a FLAC file's Vorbis comment block, or in the
    comment header of an Ogg file's first stream (Vorbis, Opus), read from the open file; nullopt when it has none.
    The value is cut to 40 characters, with anything but printable ASCII shown as '?', fit for a message. */
std::optional<juce::String> findVorbisComment (int fd, juce::int64 fileSize, const char* name);

/** What a file the reader refused holds, for a message: "AAC in MP4 is not supported: convert it to WAV or FLAC
    first", "a MIDI file (notes, not audio)", "text, not audio", or readerReason with the format it looks like. */
juce::String describeUnreadableAudio (int fd, juce::int64 fileSize, const juce::String& readerReason);
} // namespace velmora
