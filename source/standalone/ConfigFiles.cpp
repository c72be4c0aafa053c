#include "standalone/ConfigFiles.h"

#include "processor/StateTree.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::app
{
namespace
{
    juce::String reasonFor (int errorNumber)
    {
        const juce::String reason (std::strerror (errorNumber));
        return reason.substring (0, 1).toLowerCase() + reason.substring (1);
    }

    mode_t modeForNewFiles()
    {
        const auto mask = ::umask (0);
        ::umask (mask);
        return 0666 & ~mask;
    }
} // namespace

juce::File getConfigFolder()
{
    const juce::String xdg (std::getenv ("XDG_CONFIG_HOME"));
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.config");
    return base.getChildFile (JucePlugin_Name);
}

bool writeFileAtomically (const juce::File& file, const juce::String& text, juce::String& error, bool durable)
{
    auto path = file.getFullPathName().toStdString();
    char resolved[PATH_MAX];
    if (::realpath (path.c_str(), resolved) != nullptr)
        path = resolved;
    const auto folder = path.substr (0, path.find_last_of ('/'));
    const auto fail = [&] (int errorNumber, const std::string& temporary)
    {
        if (! temporary.empty())
            ::unlink (temporary.c_str());
        error = "cannot save " + file.getFullPathName().quoted() + ": " + reasonFor (errorNumber);
        return false;
    };

    if (const auto made = juce::File (juce::String (folder)).createDirectory(); made.failed())
        return fail (ENOENT, {});

    auto temporary = folder + "/." + path.substr (path.find_last_of ('/') + 1) + ".XXXXXX";
    const auto fd = ::mkstemp (temporary.data());
    if (fd < 0)
        return fail (errno, {});
    struct stat existing;
    ::fchmod (fd, ::stat (path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : modeForNewFiles());

    const auto utf8 = text.toStdString();
    size_t done = 0;
    while (done < utf8.size())
    {
        const auto n = ::write (fd, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            const auto why = n < 0 ? errno : ENOSPC;
            ::close (fd);
            return fail (why, temporary);
        }
        done += (size_t)n;
    }
    if (durable && ::fsync (fd) != 0)
    {
        const auto why = errno;
        ::close (fd);
        return fail (why, temporary);
    }
    if (::close (fd) != 0)
        return fail (errno, temporary);
    if (::rename (temporary.c_str(), path.c_str()) != 0)
        return fail (errno, temporary);

    // The rename reaches the disk with its folder.
    if (! durable)
        return true;
    if (const auto folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }
    return true;
}

ArrangementFile::ArrangementFile (juce::File f)
    : file (std::move (f))
{
}

juce::String ArrangementFile::restoreInto (Processor& processor)
{
    if (! file.existsAsFile())
        return {};
    juce::MemoryBlock text;
    const auto reason = [&]() -> juce::String
    {
        if (! file.loadFileAsData (text))
            return "it cannot be read";
        const auto* bytes = static_cast<const char*> (text.getData());
        if (! isReadableStateXml (bytes, text.getSize()))
            return "it is not an arrangement";
        const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes, (int)text.getSize()));
        if (xml == nullptr || ! xml->hasTagName (ids::velmora.toString()))
            return "it is not an arrangement";
        return {};
    }();

    if (reason.isNotEmpty())
    {
        const auto kept = file.getSiblingFile (file.getFileNameWithoutExtension() + ".unreadable").getNonexistentSibling (false);
        file.moveFileTo (kept);
        return "could not use " + file.getFullPathName().quoted() + " (" + reason + "); started with the default arrangement and kept the file as "
            + kept.getFileName().quoted();
    }

    const auto chunk = makeStateChunk (text.getData(), text.getSize());
    processor.setStateInformation (chunk.getData(), (int)chunk.getSize());
    written = text.toString();
    return {};
}

juce::String ArrangementFile::saveFrom (const Processor& processor)
{
    const auto xml = processor.copyState().createXml();
    if (xml == nullptr)
        return {};
    const auto text = xml->toString();
    if (text == written)
        return {};
    juce::String error;
    if (! writeFileAtomically (file, text, error))
        return error;
    written = text;
    return {};
}
AppSettings AppSettings::load (const juce::File& file)
{
    AppSettings settings;
    const auto xml = file.existsAsFile() ? juce::parseXML (file) : nullptr;
    if (xml == nullptr || ! xml->hasTagName ("VelmoraApp"))
        return settings;
    settings.windowState = xml->getStringAttribute ("window");
    settings.monitoring = xml->getBoolAttribute ("monitoring", false);
    settings.lastFolder = xml->getStringAttribute ("lastFolder");
    if (const auto* device = xml->getChildByName ("DEVICESETUP"))
        settings.deviceSetup = std::make_unique<juce::XmlElement> (*device);
    settings.jack = JackConnections::fromXml (xml->getChildByName ("JACK"));
    return settings;
}

juce::String AppSettings::toText() const
{
    juce::XmlElement xml ("VelmoraApp");
    xml.setAttribute ("window", windowState);
    xml.setAttribute ("monitoring", monitoring);
    xml.setAttribute ("lastFolder", lastFolder);
    if (deviceSetup != nullptr)
        xml.addChildElement (new juce::XmlElement (*deviceSetup));
    if (jack.known)
        xml.addChildElement (jack.toXml().release());
    return xml.toString();
}
} // namespace velmora::app
