#include "CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli
{
namespace
{
    int standardOutputErrno = 0;

    // The most a saved state or chunk can be; far above anything the plug-in writes.
    constexpr juce::int64 maxWholeFileBytes = 64 * 1024 * 1024;

    void printLine (const juce::String& text)
    {
        std::fprintf (stderr, "velmora-cli: %s\n", text.toRawUTF8());
        std::fflush (stderr);
    }

    juce::String oneLine (const juce::String& text)
    {
        return text.replaceCharacters ("\r\n", "  ");
    }
} // namespace

juce::String quoted (const juce::String& path)
{
    juce::String result ("\"");
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '"' || c == '\\')
            result << '\\' << juce::String::charToString (c);
        else if (c == '\n')
            result << "\\n";
        else if (c == '\t')
            result << "\\t";
        else if (c < 0x20 || c == 0x7f)
            result << "\\x" << juce::String::toHexString ((int)c).paddedLeft ('0', 2);
        else
            result << juce::String::charToString (c);
    }
    return result + "\"";
}

juce::String reasonFor (int errorNumber)
{
    const juce::String text (std::strerror (errorNumber));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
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
    if (standardOutputErrno == 0 && (std::fwrite (text.toRawUTF8(), 1, bytes, stdout) != bytes || std::fflush (stdout) != 0))
        standardOutputErrno = errno != 0 ? errno : EIO;
}

void printErr (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stderr);
    std::fflush (stderr);
}

juce::String standardOutputError()
{
    if (standardOutputErrno == 0 && (std::fflush (stdout) != 0 || std::ferror (stdout)))
        standardOutputErrno = errno != 0 ? errno : EIO;
    return standardOutputErrno != 0 ? reasonFor (standardOutputErrno) : juce::String();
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
