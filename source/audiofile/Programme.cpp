#include "audiofile/Programme.h"

#include "audiofile/AudioFileProbe.h"
#include "audiofile/DemoProgramme.h"
#include "audiofile/MessageText.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora
{
namespace
{
    // libsndfile reports an unknown length (an Ogg file cut short) as the largest count.
    constexpr sf_count_t unknownLength = std::numeric_limits<sf_count_t>::max();
    constexpr int mpegEstimateSlack = 2 * 1152; // two MPEG frames: the encoder's delay and padding

    // The MP3 decoder under libsndfile prints its own complaints about odd files on stderr, which would break the
    // tool's one-line messages; they are silenced while it works (the tool's own messages take another way). Files
    // read at once on several threads share one silencing: the first to start it saves stderr, the last restores it.
    class QuietStandardError
    {
    public:
        explicit QuietStandardError (bool enabled)
            : active (enabled)
        {
            if (! active)
                return;
            const std::lock_guard<std::mutex> lock (mutex());
            if (users()++ > 0)
                return;
            std::fflush (stderr);
            saved() = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
            const auto null = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
            if (saved() >= 0 && null >= 0)
                ::dup2 (null, STDERR_FILENO);
            if (null >= 0)
                ::close (null);
        }

        ~QuietStandardError()
        {
            if (! active)
                return;
            const std::lock_guard<std::mutex> lock (mutex());
            if (--users() > 0 || saved() < 0)
                return;
            ::dup2 (saved(), STDERR_FILENO);
            ::close (saved());
            saved() = -1;
        }

        QuietStandardError (const QuietStandardError&) = delete;
        QuietStandardError& operator= (const QuietStandardError&) = delete;

    private:
        static std::mutex& mutex()
        {
            static std::mutex m;
            return m;
        }
        static int& users()
        {
            static int count = 0;
            return count;
        }
        static int& saved()
        {
            static int fd = -1;
            return fd;
        }

        bool active;
    };

    struct SoundFileCloser
    {
        void operator() (SNDFILE* file) const { sf_close (file); }
    };
    using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

    /** An open file descriptor, closed with its owner. */
    struct Descriptor
    {
        explicit Descriptor (int f)
            : fd (f)
        {
        }
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        int fd;
    };

    /** A WAV whose audio runs on past the sizes its header gives, as the reader is shown it: a header that gives
        the real size (see makeRf64Header), then the file's audio from where it starts. The reader honours a WAV's
        32-bit size, so this is how it reads a stream beyond 2 or 4 GiB. */
    class WholeWave
    {
    public:
        WholeWave (int f, std::string rf64Header, sf_count_t audioOffset, sf_count_t audioBytes)
            : fd (f)
            , header (std::move (rf64Header))
            , offset (audioOffset)
            , length ((sf_count_t)header.size() + audioBytes)
        {
        }

        /** The reader's callbacks, each given a WholeWave as its user data. */
        static SF_VIRTUAL_IO* io()
        {
            static SF_VIRTUAL_IO functions {
                [] (void* self) -> sf_count_t
                { return static_cast<WholeWave*> (self)->length; },
                [] (sf_count_t to, int whence, void* self) -> sf_count_t
                { return static_cast<WholeWave*> (self)->seek (to, whence); },
                [] (void* dest, sf_count_t count, void* self) -> sf_count_t
                { return static_cast<WholeWave*> (self)->read (static_cast<char*> (dest), count); },
                [] (const void*, sf_count_t, void*) -> sf_count_t
                { return 0; },
                [] (void* self) -> sf_count_t
                { return static_cast<WholeWave*> (self)->position; },
            };
            return &functions;
        }

    private:
        sf_count_t seek (sf_count_t to, int whence)
        {
            if (whence == SEEK_CUR)
                to += position;
            else if (whence == SEEK_END)
                to += length;
            if (to < 0)
                return -1;
            position = to;
            return position;
        }

        sf_count_t read (char* dest, sf_count_t count)
        {
            sf_count_t done = 0;
            const auto headerBytes = (sf_count_t)header.size();
            if (position < headerBytes && count > 0)
            {
                const auto n = juce::jmin (count, headerBytes - position);
                std::memcpy (dest, header.data() + position, (size_t)n);
                done = n;
            }
            while (done < count && position + done < length)
            {
                const auto at = offset + position + done - headerBytes;
                const auto n = ::pread (fd.fd, dest + done, (size_t)juce::jmin (count - done, length - position - done), (off_t)at);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += n;
            }
            position += done;
            return done;
        }

        Descriptor fd;
        std::string header;
        sf_count_t offset, length, position = 0;
    };

    class FileProgramme : public Programme
    {
    public:
        FileProgramme (std::unique_ptr<WholeWave> whole, SoundFile f, const SF_INFO& info, std::optional<DataChunk> chunk, juce::int64 sizeBytes)
            : wholeWave (std::move (whole))
            , file (std::move (f))
            , isMpeg ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
            , dataChunk (chunk)
            , fileBytes (sizeBytes)
            , headerFrames (info.frames)
        {
            sampleRate = info.samplerate;
            numChannels = info.channels;
            expectedLength = info.frames != unknownLength ? (juce::int64)info.frames : 0;
        }

        int read (juce::AudioBuffer<float>& dest, int numSamples) override
        {
            interleaved.resize ((size_t)(numSamples * numChannels));
            const QuietStandardError quiet (isMpeg);
            const auto n = (int)sf_readf_float (file.get(), interleaved.data(), numSamples);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* out = dest.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                    out[i] = interleaved[(size_t)(i * numChannels + ch)];
            }
            samplesRead += juce::jmax (0, n);
            return juce::jmax (0, n);
        }

        bool seek (juce::int64 sample) override
        {
            const QuietStandardError quiet (isMpeg);
            if (sf_seek (file.get(), (sf_count_t)juce::jmax ((juce::int64)0, sample), SEEK_SET) < 0)
                return false;
            samplesRead = juce::jmax ((juce::int64)0, sample);
            return true;
        }

        /** Read from a pipe, whose writer could not know the length. */
        bool isStream = false;

        juce::String lengthWarning() const override
        {
            const auto held = describeDuration (secondsRead());
            if (dataChunk && dataChunk->runsToEnd && wholeWave == nullptr)
                return label + " holds more audio than its header's placeholder sizes say (written as a stream), which cannot be read past them in its format; measured the first " + held;
            if (isStream)
                return {};
            if (dataChunk && dataChunk->streamed)
                return label + " has a header without sizes (written as a stream); measured the " + held + " it holds";
            if (headerFrames == unknownLength)
                return label + " does not say how long it is (cut short?); measured the " + held + " it holds";

            // A container trimmed to the bytes present still announces its full size in the header.
            auto promised = (double)headerFrames;
            if (dataChunk && samplesRead > 0 && fileBytes > dataChunk->offset)
            {
                const auto present = (double)(fileBytes - dataChunk->offset);
                if ((double)dataChunk->declaredBytes > present)
                    promised = (double)samplesRead * (double)dataChunk->declaredBytes / present;
            }
            // An MP3 without a length tag announces a length estimated from its bit rate.
            const auto slack = isMpeg ? (double)mpegEstimateSlack : 0.0;
            if (promised < (double)samplesRead + 1.0 + slack)
                return {};
            return label + " is cut short: its header announces " + describeDuration (promised / sampleRate) + ", it holds "
                + held + "; measured those";
        }

    private:
        std::unique_ptr<WholeWave> wholeWave; // what file reads from, when set: closed after it
        SoundFile file;
        bool isMpeg;
        std::optional<DataChunk> dataChunk;
        juce::int64 fileBytes;
        sf_count_t headerFrames;
        std::vector<float> interleaved;
    };

    class BufferProgramme : public Programme
    {
    public:
        explicit BufferProgramme (juce::AudioBuffer<float> b)
            : buffer (std::move (b))
        {
        }

        int read (juce::AudioBuffer<float>& dest, int numSamples) override
        {
            const auto n = juce::jmin (numSamples, buffer.getNumSamples() - position);
            if (n <= 0)
                return 0;
            for (int ch = 0; ch < numChannels; ++ch)
                dest.copyFrom (ch, 0, buffer, ch, position, n);
            position += n;
            samplesRead += n;
            return n;
        }

        bool seek (juce::int64 sample) override
        {
            position = (int)juce::jlimit ((juce::int64)0, (juce::int64)buffer.getNumSamples(), sample);
            samplesRead = position;
            return true;
        }

    private:
        juce::AudioBuffer<float> buffer;
        int position = 0;
    };

    juce::String describeRate (double rate)
    {
        return juce::String (rate, rate == std::floor (rate) ? 0 : 1) + " Hz";
    }

    // Whether the file holds at least one frame, for headers that announce none (a FLAC stream without a count).
    bool holdsAudio (SNDFILE* file, int numChannels)
    {
        std::vector<float> frame ((size_t)numChannels);
        const auto any = sf_readf_float (file, frame.data(), 1) == 1;
        sf_seek (file, 0, SEEK_SET);
        return any;
    }
} // namespace

juce::String describeDuration (double seconds)
{
    // A header's 64-bit size can announce more hours than an int holds.
    if (! std::isfinite (seconds))
        return "an unknown length";
    // Rounded once, to what is shown, before it is split: 599.97 s is "10 min 0.0 s", not "9 min 60.0 s".
    const auto tenths = std::round (std::max (0.0, seconds) * 10.0);
    if (tenths < 600.0)
        return juce::String (tenths / 10.0, 1) + " s";
    if (tenths < 36000.0)
        return juce::String ((int)(tenths / 600.0)) + " min " + juce::String (std::fmod (tenths, 600.0) / 10.0, 1) + " s";
    const auto minutes = std::round (seconds / 60.0);
    return juce::String (std::floor (minutes / 60.0), 0) + " h " + juce::String ((int)std::fmod (minutes, 60.0)) + " min";
}

namespace
{
    constexpr size_t spoolChunkBytes = 1 << 20;

    /** Opens the audio on an open descriptor; label names it in messages (a quoted path, or "standard input"). */
    std::unique_ptr<FileProgramme> openDescriptor (int fd, const juce::String& label, juce::String& error)
    {
        const auto cannot = [&] (const juce::String& verb, const juce::String& reason)
        {
            error = "cannot " + verb + " " + label + ": " + reason;
            return nullptr;
        };
        struct stat status;
        if (::fstat (fd, &status) != 0 || S_ISDIR (status.st_mode))
            return cannot ("read", "it is a folder, not an audio file");
        const auto fileBytes = S_ISREG (status.st_mode) ? (juce::int64)status.st_size : 0;

        // A stream longer than its header's placeholder sizes is shown to the reader with its real size.
        auto chunk = findDataChunk (fd, fileBytes);
        std::unique_ptr<WholeWave> wholeWave;
        if (chunk && chunk->runsToEnd)
            if (auto header = makeRf64Header (fd, *chunk, fileBytes - chunk->offset); ! header.empty())
                wholeWave = std::make_unique<WholeWave> (::fcntl (fd, F_DUPFD_CLOEXEC, 0), std::move (header), chunk->offset, fileBytes - chunk->offset);

        SF_INFO info {};
        SoundFile file;
        juce::String readerReason;
        {
            // libsndfile keeps the reason an open failed in one global, so files opened on several threads take turns.
            static std::mutex openLock;
            const std::lock_guard<std::mutex> lock (openLock);
            const QuietStandardError quiet (true);
            if (wholeWave != nullptr)
            {
                file.reset (sf_open_virtual (WholeWave::io(), SFM_READ, &info, wholeWave.get()));
                if (file != nullptr)
                    chunk->declaredBytes = fileBytes - chunk->offset;
                else
                {
                    // A format it reads in WAV but not in RF64 (ADPCM, GSM): read as the header says.
                    wholeWave.reset();
                    info = {};
                }
            }
            // libsndfile closes what it is given, also when it fails; ours stays open to look into a refused file.
            if (file == nullptr)
                file.reset (sf_open_fd (::dup (fd), SFM_READ, &info, SF_TRUE));
            if (file == nullptr)
                readerReason = juce::String (sf_strerror (nullptr)).trimCharactersAtEnd (".");
        }
        if (file == nullptr)
            return cannot ("measure", describeUnreadableAudio (fd, fileBytes, readerReason));

        if (info.channels > maxMeasuredChannels)
            return cannot ("measure", "it has " + juce::String (info.channels) + " channels; at most " + juce::String (maxMeasuredChannels) + " (7.1) can be measured");
        if (info.channels < 1 || (info.frames == 0 && ! holdsAudio (file.get(), info.channels)))
            return cannot ("measure", "it holds no audio");
        ChannelLayout layout;
        if (info.channels > 2)
        {
            std::vector<int> map ((size_t)info.channels);
            if (sf_command (file.get(), SFC_GET_CHANNEL_MAP_INFO, map.data(), (int)(map.size() * sizeof (int))) != SF_TRUE)
                map.clear();
            // The reader gives FLAC and Ogg files no map. One whose layout is not its format's own order for the count
            // names it in a comment (ffmpeg writes one into FLAC), which then holds over that order.
            const auto container = info.format & SF_FORMAT_TYPEMASK;
            if (map.empty() && (container == SF_FORMAT_FLAC || container == SF_FORMAT_OGG))
                if (const auto tag = findVorbisComment (fd, fileBytes, channelMaskComment))
                {
                    const auto described = "its " + juce::String (channelMaskComment) + " tag " + quoted (*tag);
                    const auto mask = parseChannelMask (*tag);
                    if (! mask)
                        return cannot ("measure", described + " is not a channel mask");
                    map = positionsOfWaveMask (*mask);
                    if ((int)map.size() != info.channels)
                        return cannot ("measure", described + " names " + juce::String ((int)map.size()) + " channels; the file has " + juce::String (info.channels));
                }
            juce::String why;
            const auto placed = placeChannels (info.channels, map, info.format, why);
            if (! placed)
                return cannot ("measure", why);
            layout = *placed;
        }
        if (info.samplerate < minSampleRate)
            return cannot ("measure", "its sample rate of " + describeRate (info.samplerate) + " is below " + describeRate (minSampleRate) + ", the lowest at which the loudness weighting holds");
        if (info.samplerate > maxSampleRate)
            return cannot ("measure", "its sample rate of " + describeRate (info.samplerate) + " is above " + describeRate (maxSampleRate) + ", the highest measured");

        auto programme = std::make_unique<FileProgramme> (std::move (wholeWave), std::move (file), info, chunk, fileBytes);
        programme->layout = layout;
        return programme;
    }

    // A pipe cannot seek, which most readers need (FLAC, Ogg and MP3 look ahead; libsndfile's own reading of a pipe
    // loses bytes now and then), so what arrives is copied into a temporary file, removed from its folder at once:
    // nothing is left behind, whatever ends the run. label names the source in messages.
    int spoolStream (int source, const juce::String& label, juce::String& error)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toStdString();
        auto pattern = folder + "/velmora-stdin.XXXXXX";
        const auto fd = ::mkstemp (pattern.data());
        if (fd < 0)
        {
            error = "cannot read " + label + ": " + reasonFor (errno) + " (while making a temporary file in " + quoted (juce::String (folder)) + ")";
            return -1;
        }
        ::unlink (pattern.c_str());
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);

        std::vector<char> chunk (spoolChunkBytes);
        for (;;)
        {
            const auto n = ::read (source, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = "cannot read " + label + ": " + reasonFor (errno);
            if (n <= 0)
                break;
            for (ssize_t written = 0; written < n && error.isEmpty();)
            {
                const auto w = ::write (fd, chunk.data() + written, (size_t)(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    error = "cannot read " + label + ": " + reasonFor (w < 0 ? errno : EIO) + " (while keeping it in a temporary file in " + quoted (juce::String (folder)) + ")";
                else
                    written += w;
            }
            if (error.isNotEmpty())
                break;
        }
        if (error.isEmpty() && ::lseek (fd, 0, SEEK_SET) != 0)
            error = "cannot read " + label + ": " + reasonFor (errno);
        if (error.isNotEmpty())
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }

    /** The audio on an open descriptor: a regular file as it is, a pipe or socket (standard input, "<(...)",
        /dev/stdin) through a temporary copy, marked as a stream, since its writer could not know the length. */
    std::unique_ptr<FileProgramme> openSource (int fd, const juce::String& label, juce::String& error)
    {
        struct stat status;
        if (::fstat (fd, &status) != 0)
        {
            error = "cannot read " + label + ": " + reasonFor (errno);
            return nullptr;
        }
        if (isatty (fd) != 0)
        {
            error = "cannot read " + label + ": it is a terminal; send the audio to it through a pipe or from a file";
            return nullptr;
        }
        const auto isStream = S_ISFIFO (status.st_mode) || S_ISSOCK (status.st_mode);
        const Descriptor spooled (isStream ? spoolStream (fd, label, error) : -1);
        if (isStream && spooled.fd < 0)
            return nullptr;
        auto programme = openDescriptor (isStream ? spooled.fd : fd, label, error);
        if (programme != nullptr)
        {
            programme->label = label;
            programme->isStream = isStream;
        }
        return programme;
    }
} // namespace

std::unique_ptr<Programme> Programme::openFile (const juce::String& path, juce::String& error)
{
    const auto fullPath = juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
    const Descriptor descriptor (::open (fullPath.toRawUTF8(), O_RDONLY | O_CLOEXEC));
    if (descriptor.fd < 0)
    {
        error = "cannot read " + quoted (path) + ": " + (errno == ENOENT ? juce::String ("no such file") : reasonFor (errno));
        return nullptr;
    }
    auto programme = openSource (descriptor.fd, quoted (path), error);
    if (programme == nullptr)
        return nullptr;
    programme->name = juce::File (fullPath).getFileName();
    return programme;
}

namespace
{
    std::atomic<bool> standardInputClosed { false };
} // namespace

void noteStandardInputWasClosed()
{
    standardInputClosed.store (true);
}

std::unique_ptr<Programme> Programme::openStandardInput (juce::String& error)
{
    if (standardInputClosed.load())
    {
        error = "cannot read standard input: it is closed";
        return nullptr;
    }
    // A file given with "<" is read as that file, from its start, not from where a reader before left it.
    struct stat status;
    const auto isFile = ::fstat (STDIN_FILENO, &status) == 0 && S_ISREG (status.st_mode);
    const Descriptor reopened (isFile ? ::open ("/proc/self/fd/0", O_RDONLY | O_CLOEXEC) : -1);
    if (isFile && reopened.fd < 0)
    {
        error = "cannot read standard input: " + reasonFor (errno);
        return nullptr;
    }
    auto programme = openSource (isFile ? reopened.fd : STDIN_FILENO, "standard input", error);
    if (programme != nullptr)
        programme->name = "standard input";
    return programme;
}

std::unique_ptr<Programme> Programme::open (const juce::String& path, juce::String& error)
{
    if (path.isEmpty())
        return demo();
    return path == "-" ? openStandardInput (error) : openFile (path, error);
}

std::unique_ptr<Programme> Programme::demo()
{
    auto programme = std::make_unique<BufferProgramme> (makeDemoProgramme());
    programme->name = "demo programme";
    programme->label = "the demo programme";
    programme->sampleRate = 48000.0;
    programme->numChannels = 2;
    programme->expectedLength = (juce::int64)std::lround (demoSeconds * 48000.0);
    return programme;
}

juce::StringArray describeMeasurementWarnings (const Programme& programme, juce::uint64 nonFiniteSamples)
{
    juce::StringArray warnings;
    if (const auto warning = programme.lengthWarning(); warning.isNotEmpty())
        warnings.add (warning);
    if (nonFiniteSamples > 0)
        warnings.add (programme.label + " holds " + juce::String (nonFiniteSamples) + " sample" + (nonFiniteSamples == 1 ? "" : "s")
            + " that " + (nonFiniteSamples == 1 ? "is" : "are") + " not a number or infinite; measured as silence");
    return warnings;
}

void prepareProcessorFor (Processor& processor, int numChannels, double sampleRate, int blockSize)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void runThroughProcessor (Processor& processor, Programme& programme, int blockSize,
    const std::function<bool (juce::int64)>& afterBlock)
{
    prepareProcessorFor (processor, programme.numChannels, programme.sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (programme.numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 done = 0;
    for (;;)
    {
        const auto n = programme.read (buffer, blockSize);
        if (n <= 0)
            break;
        // A short last block is passed as a short block, as hosts do.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), programme.numChannels, n);
        processor.processBlock (block, midi);
        done += n;
        if (afterBlock && ! afterBlock (done))
            break;
    }
}
} // namespace velmora
