#include "CommandLine.h"

#include "audiofile/OutputFile.h"
#include "audiofile/Programme.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli
{
namespace
{
    int standardOutputErrno = 0;

    // The most a saved state or chunk can be; far above anything the plug-in writes.
    constexpr juce::int64 maxWholeFileBytes = 64 * 1024 * 1024;

    // Messages go through a copy of stderr made at start, so that they still arrive while a decoder's own
    // complaints are sent to /dev/null on descriptor 2 (see QuietStandardError), from any thread.
    int messageDescriptor = STDERR_FILENO;
    std::mutex messageLock;

    void writeMessage (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (messageLock);
        const auto* data = text.toRawUTF8();
        for (auto left = text.getNumBytesAsUTF8(); left > 0;)
        {
            const auto n = ::write (messageDescriptor, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data += n;
            left -= (size_t)n;
        }
    }

    void printLine (const juce::String& text)
    {
        writeMessage ("velmora-cli: " + text + "\n");
    }

    juce::String oneLine (const juce::String& text)
    {
        return text.replaceCharacters ("\r\n", "  ");
    }
} // namespace

juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int)text.size());
}

int fail (const juce::String& message)
{
    printLine (oneLine (message));
    return badInputStatus;
}

int failWrite (const juce::String& message)
{
    printLine (oneLine (message));
    return writeFailedStatus;
}

void warn (const juce::String& message)
{
    printLine ("warning: " + oneLine (message));
}

void printOut (const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8();
    if (standardOutputErrno == 0 && whyStandardOutputCannotBeWritten().isNotEmpty())
        standardOutputErrno = EBADF;
    if (standardOutputErrno == 0 && (std::fwrite (text.toRawUTF8(), 1, bytes, stdout) != bytes || std::fflush (stdout) != 0))
        standardOutputErrno = errno != 0 ? errno : EIO;
}

void printErr (const juce::String& text)
{
    writeMessage (text);
}

bool messagesGoToATerminal()
{
    return isatty (messageDescriptor) != 0;
}

juce::String standardOutputError()
{
    if (standardOutputErrno == 0 && (std::fflush (stdout) != 0 || std::ferror (stdout)))
        standardOutputErrno = errno != 0 ? errno : EIO;
    if (standardOutputErrno == 0)
        return {};
    if (const auto why = whyStandardOutputCannotBeWritten(); why.isNotEmpty())
        return why;
    return reasonFor (standardOutputErrno);
}

void occupyClosedStandardDescriptors()
{
    for (const auto fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
    {
        if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is the one just found closed.
        const auto null = ::open ("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null != fd && null >= 0)
        {
            ::dup2 (null, fd);
            ::close (null);
        }
        if (fd == STDIN_FILENO)
            noteStandardInputWasClosed();
        if (fd == STDOUT_FILENO)
            noteStandardOutputWasClosed();
    }
    if (const auto copy = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 3); copy >= 0)
        messageDescriptor = copy;
}

namespace
{
    struct FileIdentity
    {
        dev_t device;
        ino_t inode;
    };

    // Only regular files can be lost by writing over them; a terminal or /dev/null may well be both.
    std::optional<FileIdentity> regularFileAt (const juce::String& path, int standardDescriptor)
    {
        struct stat status;
        const auto found = path == "-" ? ::fstat (standardDescriptor, &status) == 0
                                       : ::stat (juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName().toRawUTF8(), &status) == 0;
        if (! found || ! S_ISREG (status.st_mode))
            return std::nullopt;
        return FileIdentity { status.st_dev, status.st_ino };
    }
} // namespace

juce::String findOutputThatIsAnInput (const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    for (const auto& output : outputs)
    {
        const auto written = regularFileAt (output, STDOUT_FILENO);
        if (! written)
            continue;
        for (const auto& input : inputs)
        {
            const auto read = regularFileAt (input, STDIN_FILENO);
            if (! read || read->device != written->device || read->inode != written->inode)
                continue;
            const auto what = output == "-" ? juce::String ("to standard output") : quoted (output);
            const auto which = input == "-" ? juce::String ("standard input") : "the input " + quoted (input);
            return "cannot write " + what + ": it is the same file as " + which + ", which it would destroy";
        }
    }
    return {};
}

bool readWholeFile (const juce::String& path, juce::MemoryBlock& data, juce::String& error)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = "cannot read " + quoted (path) + ": " + reasonFor (errno);
        return false;
    }
    struct stat status;
    if (::fstat (fd, &status) != 0 || S_ISDIR (status.st_mode))
        error = "cannot read " + quoted (path) + ": it is a folder";
    else if (S_ISREG (status.st_mode) && status.st_size > maxWholeFileBytes)
        error = "cannot read " + quoted (path) + ": it is too large to be a saved state";
    else
    {
        data.reset();
        char buffer[65536];
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                error = "cannot read " + quoted (path) + ": " + reasonFor (errno);
                break;
            }
            if (n == 0)
                break;
            data.append (buffer, (size_t)n);
            if ((juce::int64)data.getSize() > maxWholeFileBytes)
            {
                error = "cannot read " + quoted (path) + ": it is too large to be a saved state";
                break;
            }
        }
    }
    ::close (fd);
    return error.isEmpty();
}
} // namespace velmora::cli
