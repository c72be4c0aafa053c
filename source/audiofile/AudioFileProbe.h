#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace velmora
{
/** Where a container's audio data starts and how many bytes of it the header announces. */
struct DataChunk
{
    juce::int64 offset = 0;
    juce::int64 declaredBytes = 0;
    /** The sizes are the placeholders a writer into a pipe leaves behind: all ones (ffmpeg and most others), or
        sox's 0x7FFFF000 cut to whole frames. */
    bool streamed = false;
    /** A WAV whose sizes are such placeholders (or whose RIFF size is all ones) holding more audio than its data size
        says, up to the end of the file with no chunk after it: a stream longer than the placeholder. All of it is
        the audio. */
    bool runsToEnd = false;
};

/** The data chunk a WAV, RF64, W64, AIFF, AIFF-C or AU header announces, read from the open file; nullopt for
    other formats or a header it cannot follow. The reader trusts the bytes present over such a header, so this is
    how a cut-short file is noticed. */
std::optional<DataChunk> findDataChunk (int fd, juce::int64 fileSize);

/** The value of the comment named name (compared without case) in a FLAC file's Vorbis comment block, or in the
    comment header of an Ogg file's first stream (Vorbis, Opus), read from the open file; nullopt when it has none.
    The value is cut to 40 characters, with anything but printable ASCII shown as '?', fit for a message. */
std::optional<juce::String> findVorbisComment (int fd, juce::int64 fileSize, const char* name);

/** The header of an RF64 file that holds the same audio as a WAV whose chunk.runsToEnd is set, announcing
    dataBytes of it: the WAV's chunks before its audio behind a ds64 chunk with the 64-bit sizes. The audio follows
    it unchanged. Empty when the header cannot be read. */
std::string makeRf64Header (int fd, const DataChunk& chunk, juce::int64 dataBytes);

/** What a file the reader refused holds, for a message: "AAC in MP4 is not supported: convert it to WAV or FLAC
    first", "a MIDI file (notes, not audio)", "text, not audio", or readerReason with the format it looks like. */
juce::String describeUnreadableAudio (int fd, juce::int64 fileSize, const juce::String& readerReason);
} // namespace velmora
