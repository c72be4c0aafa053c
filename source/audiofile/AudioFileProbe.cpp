#include "audiofile/AudioFileProbe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace velmora
{
namespace
{
    constexpr juce::int64 maxChunksWalked = 4096;
    constexpr juce::int64 maxMovieBoxBytes = 16 * 1024 * 1024; // an MP4 header far larger than this is not audio
    constexpr const char* convertAdvice = " is not supported: convert it to WAV or FLAC first";

    bool readAt (int fd, juce::int64 offset, void* dest, size_t numBytes)
    {
        return ::pread (fd, dest, numBytes, (off_t)offset) == (ssize_t)numBytes;
    }

    uint32_t le32 (const uint8_t* p)
    {
        return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }
    uint32_t be32 (const uint8_t* p)
    {
        return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
    }
    uint64_t le64 (const uint8_t* p)
    {
        return (uint64_t)le32 (p) | ((uint64_t)le32 (p + 4) << 32);
    }
    uint64_t be64 (const uint8_t* p)
    {
        return ((uint64_t)be32 (p) << 32) | (uint64_t)be32 (p + 4);
    }

    bool is (const uint8_t* p, const char* tag)
    {
        return std::memcmp (p, tag, std::strlen (tag)) == 0;
    }

    // What a streaming writer puts in a WAV's 32-bit sizes, which it cannot go back to fill in.
    constexpr uint32_t unknownSize = 0xffffffffu;
    constexpr uint32_t soxUnknownSize = 0x7ffff000u; // sox writes the whole frames that fit in it
    constexpr juce::int64 maxRf64HeaderBytes = 16 * 1024 * 1024;

    bool isChunkId (const uint8_t* p)
    {
        return std::all_of (p, p + 4, [] (uint8_t c)
            { return c >= 0x20 && c < 0x7f; });
    }

    // Whether chunks, one after another, fill the file from position to its end (a last pad byte may be missing):
    // what follows the data of a finished file, and what audio bytes hardly ever look like.
    bool chunksFillTheRest (int fd, juce::int64 position, juce::int64 fileSize, bool bigEndian)
    {
        for (int i = 0; i < maxChunksWalked && position + 8 <= fileSize; ++i)
        {
            uint8_t header[8];
            if (! readAt (fd, position, header, sizeof (header)) || ! isChunkId (header))
                return false;
            const auto size = bigEndian ? be32 (header + 4) : le32 (header + 4);
            position += 8 + (juce::int64)size + (size & 1);
            if (position == fileSize || (position == fileSize + 1 && (size & 1) != 0))
                return true;
        }
        return false;
    }

    std::optional<DataChunk> findRiffData (int fd, juce::int64 fileSize, bool bigEndian, bool hasDs64)
    {
        uint8_t riffSize[4];
        if (! readAt (fd, 4, riffSize, sizeof (riffSize)))
            return std::nullopt;
        uint64_t ds64DataBytes = 0;
        uint32_t blockAlign = 0;
        juce::int64 position = 12;
        for (int i = 0; i < maxChunksWalked && position + 8 <= fileSize; ++i)
        {
            uint8_t header[8];
            if (! readAt (fd, position, header, sizeof (header)))
                return std::nullopt;
            const auto size = bigEndian ? be32 (header + 4) : le32 (header + 4);
            if (hasDs64 && is (header, "ds64"))
            {
                uint8_t sizes[16];
                if (! readAt (fd, position + 8, sizes, sizeof (sizes)))
                    return std::nullopt;
                ds64DataBytes = le64 (sizes + 8);
            }
            if (is (header, "fmt ") && size >= 14)
            {
                uint8_t align[2];
                if (readAt (fd, position + 8 + 12, align, sizeof (align)))
                    blockAlign = bigEndian ? ((uint32_t)align[0] << 8 | align[1]) : ((uint32_t)align[1] << 8 | align[0]);
            }
            if (is (header, "data"))
            {
                DataChunk chunk;
                chunk.offset = position + 8;
                if (hasDs64 && size == unknownSize)
                {
                    chunk.declaredBytes = (juce::int64)ds64DataBytes;
                    return chunk;
                }
                chunk.declaredBytes = size;
                if (hasDs64)
                    return chunk;
                chunk.streamed = size == unknownSize || (blockAlign > 0 && size == soxUnknownSize / blockAlign * blockAlign);
                const auto riffUnknown = (bigEndian ? be32 (riffSize) : le32 (riffSize)) == unknownSize;
                const auto after = chunk.offset + (juce::int64)size + (size & 1);
                chunk.runsToEnd = ! bigEndian && (chunk.streamed || riffUnknown) && fileSize - chunk.offset > (juce::int64)size
                    && ! chunksFillTheRest (fd, after, fileSize, bigEndian);
                chunk.streamed = chunk.streamed || chunk.runsToEnd;
                return chunk;
            }
            position += 8 + (juce::int64)size + (size & 1);
        }
        return std::nullopt;
    }

    std::optional<DataChunk> findWave64Data (int fd, juce::int64 fileSize)
    {
        juce::int64 position = 40; // the riff and wave GUIDs and the file size
        for (int i = 0; i < maxChunksWalked && position + 24 <= fileSize; ++i)
        {
            uint8_t header[24];
            if (! readAt (fd, position, header, sizeof (header)))
                return std::nullopt;
            const auto size = le64 (header + 16); // includes these 24 bytes
            if (is (header, "data"))
                return DataChunk { position + 24, (juce::int64)size - 24, false };
            if (size < 24)
                return std::nullopt;
            position += (juce::int64) ((size + 7) & ~(uint64_t)7);
        }
        return std::nullopt;
    }

    std::optional<DataChunk> findAiffData (int fd, juce::int64 fileSize)
    {
        juce::int64 position = 12;
        for (int i = 0; i < maxChunksWalked && position + 16 <= fileSize; ++i)
        {
            uint8_t header[12];
            if (! readAt (fd, position, header, sizeof (header)))
                return std::nullopt;
            const auto size = be32 (header + 4);
            if (is (header, "SSND"))
            {
                const auto skip = (juce::int64)be32 (header + 8);
                return DataChunk { position + 16 + skip, (juce::int64)size - 8 - skip, size == 0xffffffffu };
            }
            position += 8 + (juce::int64)size + (size & 1);
        }
        return std::nullopt;
    }

    // The codec of the first audio track in an MP4 or QuickTime file, found in its movie box.
    juce::String describeMp4 (int fd, juce::int64 fileSize)
    {
        juce::int64 position = 0;
        for (int i = 0; i < maxChunksWalked && position + 8 <= fileSize; ++i)
        {
            uint8_t header[16];
            if (! readAt (fd, position, header, 8))
                break;
            auto size = (juce::int64)be32 (header);
            auto headerBytes = 8;
            if (size == 1 && readAt (fd, position + 8, header + 8, 8))
            {
                size = (juce::int64)be64 (header + 8);
                headerBytes = 16;
            }
            else if (size == 0)
                size = fileSize - position;
            // A box that claims more than the file holds ends the walk (and keeps the sum below from overflowing).
            if (size < headerBytes || size > fileSize - position)
                break;
            if (is (header + 4, "moov") && size <= maxMovieBoxBytes)
            {
                std::string movie ((size_t)size, '\0');
                if (! readAt (fd, position, movie.data(), movie.size()))
                    break;
                // Sample entry codes as they appear in the sample description box.
                const std::pair<const char*, const char*> codecs[] = {
                    { "mp4a", "AAC in MP4" },
                    { "alac", "ALAC (Apple Lossless) in MP4" },
                    { "ac-3", "AC-3 in MP4" },
                    { "ec-3", "E-AC-3 in MP4" },
                    { "Opus", "Opus in MP4" },
                    { "fLaC", "FLAC in MP4" },
                    { ".mp3", "MP3 in MP4" },
                };
                for (const auto& [code, name] : codecs)
                    if (movie.find (code) != std::string::npos)
                        return juce::String (name) + convertAdvice;
                break;
            }
            position += size;
        }
        return juce::String ("an MP4 or QuickTime file") + convertAdvice;
    }

    juce::String describeWaveCodec (int fd, juce::int64 fileSize)
    {
        juce::int64 position = 12;
        for (int i = 0; i < maxChunksWalked && position + 10 <= fileSize; ++i)
        {
            uint8_t header[10];
            if (! readAt (fd, position, header, sizeof (header)))
                break;
            const auto size = le32 (header + 4);
            if (is (header, "fmt "))
            {
                const auto tag = (int)header[8] | ((int)header[9] << 8);
                const std::pair<int, const char*> codecs[] = {
                    { 0x0050, "MPEG audio in WAV" },
                    { 0x0055, "MP3 in WAV" },
                    { 0x00ff, "AAC in WAV" },
                    { 0x1610, "AAC in WAV" },
                    { 0x0092, "AC-3 in WAV" },
                    { 0x2000, "AC-3 in WAV" },
                    { 0x2001, "DTS in WAV" },
                    { 0x0161, "WMA in WAV" },
                };
                for (const auto& [code, name] : codecs)
                    if (code == tag)
                        return juce::String (name) + convertAdvice;
                return "a WAV file of format tag 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4).toUpperCase() + convertAdvice;
            }
            position += 8 + (juce::int64)size + (size & 1);
        }
        return "a WAV file without a readable format chunk";
    }

    juce::String describeOgg (const uint8_t* head, size_t numBytes)
    {
        const std::string page (reinterpret_cast<const char*> (head), numBytes);
        const std::pair<const char*, const char*> streams[] = {
            { "\x7f"
              "FLAC",
                "FLAC in Ogg" },
            { "Speex   ", "Speex in Ogg" }, { "\x80theora", "Theora video in Ogg" }
        };
        for (const auto& [code, name] : streams)
            if (page.find (code) != std::string::npos)
                return juce::String (name) + convertAdvice;
        return {};
    }

    constexpr size_t maxCommentBytes = 16 * 1024 * 1024; // a FLAC block's limit; cover art makes comments large
    constexpr size_t maxCommentValueLength = 40;

    /** The value of a comment in a Vorbis comment structure (vendor, count, entries, each after its 32-bit
        little-endian length), as FLAC, Vorbis and Opus share it. */
    std::optional<juce::String> commentValue (const uint8_t* data, size_t size, const char* name)
    {
        const auto nameLength = std::strlen (name);
        size_t at = 0;
        const auto take32 = [&] (uint32_t& value)
        {
            if (size - at < 4)
                return false;
            value = le32 (data + at);
            at += 4;
            return true;
        };
        uint32_t length = 0, count = 0;
        if (! take32 (length) || length > size - at)
            return std::nullopt;
        at += length;
        if (! take32 (count))
            return std::nullopt;
        for (uint32_t i = 0; i < count && take32 (length) && length <= size - at; ++i, at += length)
        {
            const auto* entry = reinterpret_cast<const char*> (data + at);
            if (length <= nameLength || entry[nameLength] != '=' || ::strncasecmp (entry, name, nameLength) != 0)
                continue;
            juce::String value;
            for (size_t c = nameLength + 1; c < length && (size_t)value.length() < maxCommentValueLength; ++c)
                value += (entry[c] >= 0x20 && entry[c] < 0x7f) ? entry[c] : '?';
            return value;
        }
        return std::nullopt;
    }

    std::optional<juce::String> flacComment (int fd, juce::int64 fileSize, juce::int64 position, const char* name)
    {
        position += 4; // "fLaC"
        for (int i = 0; i < maxChunksWalked && position + 4 <= fileSize; ++i)
        {
            uint8_t header[4];
            if (! readAt (fd, position, header, sizeof (header)))
                return std::nullopt;
            const auto isLast = (header[0] & 0x80) != 0;
            const auto type = header[0] & 0x7f;
            const auto length = ((size_t)header[1] << 16) | ((size_t)header[2] << 8) | header[3];
            position += 4;
            if (type == 4) // VORBIS_COMMENT, of which a stream has one
            {
                if (position + (juce::int64)length > fileSize)
                    return std::nullopt;
                std::vector<uint8_t> block (length);
                if (! readAt (fd, position, block.data(), length))
                    return std::nullopt;
                return commentValue (block.data(), length, name);
            }
            if (isLast || type == 127) // 127 is no block type: a damaged header
                return std::nullopt;
            position += (juce::int64)length;
        }
        return std::nullopt;
    }

    /** The comment header of an Ogg file's first stream: its second packet, which may span pages. */
    std::optional<juce::String> oggComment (int fd, juce::int64 fileSize, const char* name)
    {
        std::vector<uint8_t> packet;
        int packetsDone = 0;
        uint32_t serial = 0;
        juce::int64 position = 0;
        for (int page = 0; page < maxChunksWalked && position + 27 <= fileSize; ++page)
        {
            uint8_t header[27 + 255];
            if (! readAt (fd, position, header, 27) || ! is (header, "OggS"))
                return std::nullopt;
            const auto numSegments = (size_t)header[26];
            if (! readAt (fd, position + 27, header + 27, numSegments))
                return std::nullopt;
            position += 27 + (juce::int64)numSegments;
            size_t dataBytes = 0;
            for (size_t s = 0; s < numSegments; ++s)
                dataBytes += header[27 + s];
            if (page == 0)
                serial = le32 (header + 14);
            if (le32 (header + 14) != serial) // another stream's page, interleaved
            {
                position += (juce::int64)dataBytes;
                continue;
            }
            std::vector<uint8_t> data (dataBytes);
            if (! readAt (fd, position, data.data(), dataBytes))
                return std::nullopt;
            position += (juce::int64)dataBytes;
            size_t at = 0;
            for (size_t s = 0; s < numSegments; ++s)
            {
                const auto lacing = (size_t)header[27 + s];
                if (packetsDone == 1)
                    packet.insert (packet.end(), data.begin() + (std::ptrdiff_t)at, data.begin() + (std::ptrdiff_t) (at + lacing));
                at += lacing;
                if (packet.size() > maxCommentBytes)
                    return std::nullopt;
                if (lacing < 255 && ++packetsDone == 2)
                {
                    for (const auto* magic : { "\x03vorbis", "OpusTags" })
                        if (packet.size() >= std::strlen (magic) && is (packet.data(), magic))
                            return commentValue (packet.data() + std::strlen (magic), packet.size() - std::strlen (magic), name);
                    return std::nullopt;
                }
            }
        }
        return std::nullopt;
    }

    bool looksLikeText (const uint8_t* head, size_t numBytes)
    {
        if (numBytes == 0)
            return false;
        for (size_t i = 0; i < numBytes; ++i)
            if (head[i] < 0x20 && head[i] != '\n' && head[i] != '\r' && head[i] != '\t')
                return false;
        return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (head), (int)numBytes)
            || std::all_of (head, head + numBytes, [] (uint8_t c)
                { return c < 0x80; });
    }
} // namespace

std::optional<DataChunk> findDataChunk (int fd, juce::int64 fileSize)
{
    uint8_t head[16];
    if (fileSize < 16 || ! readAt (fd, 0, head, sizeof (head)))
        return std::nullopt;
    if ((is (head, "RIFF") || is (head, "RIFX")) && is (head + 8, "WAVE"))
        return findRiffData (fd, fileSize, is (head, "RIFX"), false);
    if (is (head, "RF64") && is (head + 8, "WAVE"))
        return findRiffData (fd, fileSize, false, true);
    if (is (head, "riff") && fileSize >= 40)
        return findWave64Data (fd, fileSize);
    if (is (head, "FORM") && (is (head + 8, "AIFF") || is (head + 8, "AIFC")))
        return findAiffData (fd, fileSize);
    // An AU header may leave the size unknown (all ones), which is no promise.
    if (is (head, ".snd") && be32 (head + 8) != 0xffffffffu)
        return DataChunk { (juce::int64)be32 (head + 4), (juce::int64)be32 (head + 8), false };
    return std::nullopt;
}

std::optional<juce::String> findVorbisComment (int fd, juce::int64 fileSize, const char* name)
{
    uint8_t head[10];
    if (fileSize < 10 || ! readAt (fd, 0, head, sizeof (head)))
        return std::nullopt;
    if (is (head, "OggS"))
        return oggComment (fd, fileSize, name);
    // An ID3v2 tag in front of a FLAC stream, which decoders skip: its size is in 7-bit bytes, a footer after it.
    juce::int64 position = 0;
    if (is (head, "ID3"))
        position = 10 + (((juce::int64) (head[6] & 0x7f) << 21) | ((head[7] & 0x7f) << 14) | ((head[8] & 0x7f) << 7) | (head[9] & 0x7f))
            + ((head[5] & 0x10) != 0 ? 10 : 0);
    uint8_t magic[4];
    if (! readAt (fd, position, magic, sizeof (magic)) || ! is (magic, "fLaC"))
        return std::nullopt;
    return flacComment (fd, fileSize, position, name);
}

std::string makeRf64Header (int fd, const DataChunk& chunk, juce::int64 dataBytes)
{
    // "RF64", all ones, "WAVE"; a ds64 chunk with the RIFF size, the data size, the frames (left to the reader) and no
    // table; the WAV's chunks before its data; then "data" with all ones, which says "see ds64".
    constexpr juce::int64 riffHeaderBytes = 12, ds64ChunkBytes = 8 + 28, dataHeaderBytes = 8;
    const auto chunksBytes = chunk.offset - dataHeaderBytes - riffHeaderBytes;
    if (! chunk.runsToEnd || chunksBytes < 0 || chunksBytes > maxRf64HeaderBytes)
        return {};
    std::string header ((size_t)(riffHeaderBytes + ds64ChunkBytes + chunksBytes + dataHeaderBytes), '\0');
    auto* p = reinterpret_cast<uint8_t*> (header.data());
    const auto put32 = [] (uint8_t* at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = (uint8_t)(value >> (8 * i));
    };
    const auto put64 = [&] (uint8_t* at, uint64_t value)
    {
        put32 (at, (uint32_t)value);
        put32 (at + 4, (uint32_t)(value >> 32));
    };
    std::memcpy (p, "RF64", 4);
    put32 (p + 4, unknownSize);
    std::memcpy (p + 8, "WAVE", 4);
    std::memcpy (p + 12, "ds64", 4);
    put32 (p + 16, 28);
    put64 (p + 20, (uint64_t)((juce::int64)header.size() - 8 + dataBytes));
    put64 (p + 28, (uint64_t)dataBytes);
    if (! readAt (fd, riffHeaderBytes, p + riffHeaderBytes + ds64ChunkBytes, (size_t)chunksBytes))
        return {};
    auto* data = p + header.size() - dataHeaderBytes;
    std::memcpy (data, "data", 4);
    put32 (data + 4, unknownSize);
    return header;
}

juce::String describeUnreadableAudio (int fd, juce::int64 fileSize, const juce::String& readerReason)
{
    if (fileSize == 0)
        return "the file is empty";
    std::array<uint8_t, 512> head {};
    const auto numBytes = (size_t)juce::jmin<juce::int64> (fileSize, (juce::int64)head.size());
    if (! readAt (fd, 0, head.data(), numBytes))
        return readerReason;
    const auto* p = head.data();
    const auto has = [&] (size_t offset, const char* tag)
    { return numBytes >= offset + std::strlen (tag) && is (p + offset, tag); };

    if (has (4, "ftyp") || has (4, "moov") || has (4, "mdat"))
        return describeMp4 (fd, fileSize);
    if (has (0, "RIFF") && has (8, "WAVE"))
        return describeWaveCodec (fd, fileSize);
    if (has (0, "RIFF") && has (8, "AVI "))
        return juce::String ("AVI video") + convertAdvice;
    if (has (0, "OggS"))
    {
        const auto stream = describeOgg (p, numBytes);
        return stream.isNotEmpty() ? stream : "an Ogg file the reader cannot decode (" + readerReason + ")";
    }

    if (has (0, "MThd"))
        return "a MIDI file (notes, not audio)";

    // Formats known by their first bytes.
    const std::pair<const char*, const char*> signatures[] = {
        { "\x1a\x45\xdf\xa3", "Matroska or WebM" },
        { "\x30\x26\xb2\x75", "WMA or another ASF file" },
        { "wvpk", "WavPack" },
        { "MAC ", "Monkey's Audio" },
        { "TTA1", "TTA" },
        { "#!AMR", "AMR" },
        { "ADIF", "AAC (ADIF)" },
        { "DSD ", "DSD (DSF)" },
        { "FRM8", "DSDIFF" },
        { ".RMF", "RealMedia" },
    };
    for (const auto& [signature, name] : signatures)
        if (has (0, signature))
            return juce::String (name) + convertAdvice;
    if (numBytes >= 2 && p[0] == 0xff && (p[1] & 0xf6) == 0xf0)
        return juce::String ("AAC (ADTS)") + convertAdvice;
    if (numBytes >= 2 && p[0] == 0x0b && p[1] == 0x77)
        return juce::String ("AC-3") + convertAdvice;

    const std::pair<const char*, const char*> damaged[] = {
        { "fLaC", "FLAC" },
        { "FORM", "AIFF" },
        { "RIFF", "RIFF" },
        { "RF64", "RF64" },
        { "caff", "CAF" },
        { "ID3", "MP3" },
        { "riff", "W64" },
    };
    for (const auto& [signature, name] : damaged)
        if (has (0, signature))
            return "a damaged or unusual " + juce::String (name) + " file (" + readerReason + ")";
    if (looksLikeText (p, numBytes))
        return "it holds text, not audio";
    return "not an audio format this tool reads (" + readerReason + ")";
}
} // namespace velmora
