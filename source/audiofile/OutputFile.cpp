#include "audiofile/OutputFile.h"

#include "audiofile/MessageText.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora
{
namespace
{
    constexpr size_t bufferBytes = 64 * 1024;

    // The temporary files being written, so that an interrupted run does not leave them behind. A slot is claimed,
    // filled, then marked ready; the signal handler only reads the ready ones.
    constexpr int maxPendingTemporaries = OutputFile::maxOpenAtOnce;
    std::atomic<bool> standardOutputClosed { false };
    std::atomic<bool> removesTemporariesOnSignals { false };
    char pendingPaths[maxPendingTemporaries][PATH_MAX] = {};
    std::atomic<bool> slotClaimed[maxPendingTemporaries] = {}, slotReady[maxPendingTemporaries] = {};

    void removePendingTemporaries (int signalNumber)
    {
        for (int i = 0; i < maxPendingTemporaries; ++i)
            if (slotReady[i].load())
                ::unlink (pendingPaths[i]);
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    /** Remembers a temporary file for removal on a signal; returns its slot, or -1 when none is free. */
    int addPendingTemporary (const std::string& path)
    {
        // SIGPIPE too: a batch prints its rows while later files' series are still being written, and a reader
        // such as "head" that stops early ends the run with it. A signal the caller ignores (nohup's SIGHUP, a
        // SIGPIPE ignored to see EPIPE instead) stays ignored.
        if (! removesTemporariesOnSignals.load())
            return -1;
        static const bool installed = []
        {
            for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            {
                struct sigaction previous
                {
                };
                if (::sigaction (signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
                    std::signal (signalNumber, removePendingTemporaries);
            }
            return true;
        }();
        juce::ignoreUnused (installed);
        if (path.size() >= (size_t)PATH_MAX)
            return -1;
        for (int i = 0; i < maxPendingTemporaries; ++i)
        {
            auto expected = false;
            if (! slotClaimed[i].compare_exchange_strong (expected, true))
                continue;
            std::memcpy (pendingPaths[i], path.c_str(), path.size() + 1);
            slotReady[i] = true;
            return i;
        }
        return -1;
    }

    void forgetPendingTemporary (int slot)
    {
        if (slot < 0)
            return;
        slotReady[slot] = false;
        slotClaimed[slot] = false;
    }

    mode_t modeForNewFiles()
    {
        const auto mask = ::umask (0);
        ::umask (mask);
        return 0666 & ~mask;
    }

    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? std::string() : path.substr (0, slash + 1);
    }

    std::string nameOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }
} // namespace

void OutputFile::removeTemporariesOnSignals()
{
    removesTemporariesOnSignals.store (true);
}

void noteStandardOutputWasClosed()
{
    standardOutputClosed.store (true);
}

juce::String whyStandardOutputCannotBeWritten()
{
    return standardOutputClosed.load() ? "it is closed" : "";
}

OutputFile::~OutputFile()
{
    if (fd >= 0 && kind != Kind::standardOutput)
        ::close (fd);
    discardTemporary();
}

bool OutputFile::open (const juce::String& path, juce::String& error)
{
    displayPath = path;
    if (path == "-")
    {
        if (const auto why = whyStandardOutputCannotBeWritten(); why.isNotEmpty())
        {
            error = "cannot write to standard output: " + why;
            return false;
        }
        std::fflush (stdout);
        kind = Kind::standardOutput;
        fd = STDOUT_FILENO;
        return true;
    }

    const auto typed = path.toStdString();
    const auto fail = [&] (const juce::String& reason)
    {
        error = "cannot write " + quoted (path) + ": " + reason;
        return false;
    };

    struct stat linkStatus, status;
    const auto exists = ::lstat (typed.c_str(), &linkStatus) == 0;
    if (! exists && errno != ENOENT)
        return fail (reasonFor (errno));

    mode_t mode = modeForNewFiles();
    targetPath = typed;
    kind = Kind::replaceTarget;
    if (exists)
    {
        if (::stat (typed.c_str(), &status) != 0)
        {
            // A link to nothing: what is written appears at the link's target, and there is no old file to keep.
            if (errno != ENOENT)
                return fail (reasonFor (errno));
            fd = ::open (typed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            kind = Kind::throughTarget;
            return fd >= 0 || fail (reasonFor (errno));
        }
        if (S_ISDIR (status.st_mode))
            return fail ("it is a folder");
        if (! S_ISREG (status.st_mode))
        {
            // A device or FIFO is the user's chosen sink: write into it, never replace it.
            fd = ::open (typed.c_str(), O_WRONLY | O_CLOEXEC);
            kind = Kind::throughTarget;
            return fd >= 0 || fail (reasonFor (errno));
        }
        if (::access (typed.c_str(), W_OK) != 0)
            return fail (reasonFor (errno));
        if (S_ISLNK (linkStatus.st_mode))
        {
            char resolved[PATH_MAX];
            if (::realpath (typed.c_str(), resolved) == nullptr)
                return fail (reasonFor (errno));
            targetPath = resolved;
        }
        mode = status.st_mode & 07777;
        if (status.st_nlink > 1)
            kind = Kind::fillHardLinkedTarget;
    }

    auto pattern = folderOf (targetPath) + "." + nameOf (targetPath) + ".XXXXXX";
    fd = ::mkstemp (pattern.data());
    if (fd < 0)
        return fail (reasonFor (errno) + " (while making a temporary file beside it)");
    temporaryPath = pattern;
    pendingSlot = addPendingTemporary (temporaryPath);
    ::fchmod (fd, mode);
    if (exists && (status.st_uid != ::geteuid() || status.st_gid != ::getegid()))
        juce::ignoreUnused (::fchown (fd, status.st_uid, status.st_gid)); // keeps the owner where we may (as root)
    return true;
}

bool OutputFile::write (const void* data, size_t numBytes)
{
    if (failedErrno != 0)
        return false;
    buffer.append (static_cast<const char*> (data), numBytes);
    return buffer.size() < bufferBytes || flushBuffer();
}

bool OutputFile::write (const juce::String& text)
{
    return write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool OutputFile::writeAll (int target, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto n = ::write (target, data, numBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            failedErrno = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        numBytes -= (size_t)n;
    }
    return true;
}

bool OutputFile::flushBuffer()
{
    if (failedErrno != 0)
        return false;
    const auto ok = writeAll (fd, buffer.data(), buffer.size());
    buffer.clear();
    return ok;
}

bool OutputFile::copyIntoTarget()
{
    const auto target = ::open (targetPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (target < 0)
    {
        failedErrno = errno;
        return false;
    }
    auto ok = ::lseek (fd, 0, SEEK_SET) == 0;
    if (! ok)
        failedErrno = errno;
    char chunk[65536];
    while (ok)
    {
        const auto n = ::read (fd, chunk, sizeof (chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failedErrno = errno;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        ok = writeAll (target, chunk, (size_t)n);
    }
    if (ok && ::fsync (target) != 0 && errno != EINVAL)
    {
        failedErrno = errno;
        ok = false;
    }
    if (::close (target) != 0 && ok)
    {
        failedErrno = errno;
        ok = false;
    }
    return ok;
}

bool OutputFile::commit (juce::String& error)
{
    auto ok = flushBuffer();
    if (ok && kind != Kind::standardOutput)
    {
        // A full disk or a quota may only show when the data reaches the disk.
        if (kind != Kind::throughTarget && ::fsync (fd) != 0 && errno != EINVAL)
        {
            failedErrno = errno;
            ok = false;
        }
        if (ok && kind == Kind::fillHardLinkedTarget)
            ok = copyIntoTarget();
        if (::close (fd) != 0 && ok)
        {
            failedErrno = errno;
            ok = false;
        }
        fd = -1;
        if (ok && kind == Kind::replaceTarget && ::rename (temporaryPath.c_str(), targetPath.c_str()) != 0)
        {
            failedErrno = errno;
            ok = false;
        }
        if (ok && kind == Kind::replaceTarget)
        {
            forgetPendingTemporary (pendingSlot);
            pendingSlot = -1;
            temporaryPath.clear();
        }
    }
    discardTemporary();
    error = this->error();
    return ok;
}

juce::String OutputFile::error() const
{
    if (failedErrno == 0)
        return {};
    if (kind == Kind::standardOutput)
        return "cannot write to standard output: " + reasonFor (failedErrno);
    return "cannot write " + quoted (displayPath) + ": " + reasonFor (failedErrno);
}

void OutputFile::discardTemporary()
{
    if (temporaryPath.empty())
        return;
    ::unlink (temporaryPath.c_str());
    forgetPendingTemporary (pendingSlot);
    pendingSlot = -1;
    temporaryPath.clear();
}
} // namespace velmora
