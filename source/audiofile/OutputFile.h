#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace velmora
{
/**
    Where the command-line tool or the app writes a file, so that a failure never costs the user the file that was
    there.

    "-" is standard output. A regular file or a new path is written to a temporary file in the same folder and
    renamed over the target only when complete, with the target's permissions (and owner, where that may be
    given); a file the user may not write is refused, not replaced. A symbolic link to a regular file has its
    target replaced that way and stays a link, and a file with several hard links is filled in place once the new
    content is complete, so every link sees it. Anything else that exists (a device, a FIFO, a link to one) is
    opened and written through. Every failure gives a one-line message naming the path as typed and the reason.
*/
class OutputFile
{
public:
    /** Outputs open at once whose temporary files a signal can remove (the command-line tool writes one for each
        file it measures at once, and one more). */
    static constexpr int maxOpenAtOnce = 257;

    /** From the first output opened after this on, the temporary files of outputs not yet committed are removed
        when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the process, which the signal then ends as it would have (a
        signal ignored then stays ignored). For a program without handlers of its own for them. */
    static void removeTemporariesOnSignals();

    OutputFile() = default;
    /** Removes the temporary file of an output that was never committed. */
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    /** Opens path, relative to the working folder, for writing; false with error set when it cannot be written. */
    bool open (const juce::String& path, juce::String& error);

    /** Appends bytes; false once any write has failed (error() says why). */
    bool write (const void* data, size_t numBytes);
    /** Appends text as UTF-8. */
    bool write (const juce::String& text);

    /** Completes the output: flushes, and puts a finished temporary file in place. False with error set when
        anything failed, in which case an existing file is left as it was. */
    bool commit (juce::String& error);

    /** The one-line message for the first failure, or an empty string. */
    juce::String error() const;

private:
    enum class Kind
    {
        standardOutput,
        throughTarget,
        replaceTarget,
        fillHardLinkedTarget
    };

    bool flushBuffer();
    bool writeAll (int fd, const char* data, size_t numBytes);
    bool copyIntoTarget();
    void discardTemporary();

    juce::String displayPath;
    std::string targetPath, temporaryPath;
    Kind kind = Kind::standardOutput;
    int fd = -1;
    int failedErrno = 0;
    int pendingSlot = -1;
    std::string buffer;
};
/** Tells OutputFile that standard output was closed when the program started (it now writes to /dev/null), so
    that "-" is refused. */
void noteStandardOutputWasClosed();

/** Why a write to standard output cannot succeed before trying it: "it is closed", or an empty string. */
juce::String whyStandardOutputCannotBeWritten();
} // namespace velmora
