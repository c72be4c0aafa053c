#include "standalone/ConfigFiles.h"

#include "audiofile/MessageText.h"
#include "audiofile/OutputFile.h"
#include "processor/StateTree.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velmora::app
{
juce::File getConfigFolder()
{
    const juce::String xdg (std::getenv ("XDG_CONFIG_HOME"));
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.config");
    return base.getChildFile (JucePlugin_Name);
}

ConfigFile::ConfigFile (juce::File f, juce::String whatInstead)
    : file (std::move (f))
    , instead (std::move (whatInstead))
{
}

juce::String ConfigFile::read (const std::function<juce::String (const juce::MemoryBlock&)>& whyUnusable)
{
    problem.clear();
    mayWrite = true;
    if (! file.exists())
        return {};
    juce::MemoryBlock bytes;
    auto reason = ! file.existsAsFile() ? juce::String ("it is not a file")
        : ! file.loadFileAsData (bytes) ? juce::String ("it cannot be read")
                                        : whyUnusable (bytes);
    if (reason.isEmpty())
    {
        written = bytes.toString();
        return written;
    }

    problem = "could not use " + quoted (file.getFullPathName()) + " (" + reason + "); started with " + instead;
    juce::String why;
    if (const auto kept = keepAside (why); kept.isNotEmpty())
    {
        problem << " and kept the file as " << quoted (kept);
    }
    else
    {
        // Saving would lose it: it stays as it is, and nothing is written over it this time.
        mayWrite = false;
        problem << "; the file cannot be kept aside (" << why << "), so it is left as it is and nothing is saved over it";
    }
    return {};
}

juce::String ConfigFile::keepAside (juce::String& why)
{
    const auto stem = file.getFileNameWithoutExtension() + ".unreadable";
    for (int number = 1;; ++number)
    {
        const auto name = stem + (number == 1 ? juce::String() : "-" + juce::String (number)) + ".xml";
        const auto kept = file.getSiblingFile (name);
        if (kept.exists())
            continue;
        if (::rename (file.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()) == 0)
            return name;
        why = reasonFor (errno);
        return {};
    }
}

juce::String ConfigFile::write (const juce::String& text)
{
    if (! mayWrite)
        return {};
    if (text == written)
    {
        writeError.clear(); // nothing is lost
        return {};
    }
    file.getParentDirectory().createDirectory(); // a failure here shows as the write's
    juce::String error;
    OutputFile out;
    auto ok = out.open (file.getFullPathName(), error);
    if (ok)
    {
        out.write (text);
        ok = out.commit (error);
    }
    if (ok)
    {
        written = text;
        writeError.clear();
        return {};
    }
    error << " (changes are not saved)";
    const auto isNew = error != writeError;
    writeError = error;
    return isNew ? error : juce::String();
}

ArrangementFile::ArrangementFile (juce::File f)
    : file (std::move (f), "the default arrangement")
{
}

juce::String ArrangementFile::restoreInto (Processor& processor)
{
    const auto text = file.read ([] (const juce::MemoryBlock& bytes) -> juce::String
        {
        const auto* data = static_cast<const char*> (bytes.getData());
        if (! isReadableStateXml (data, bytes.getSize()))
            return "it is not an arrangement";
        const auto xml = juce::parseXML (juce::String::fromUTF8 (data, (int)bytes.getSize()));
        if (xml == nullptr || ! xml->hasTagName (ids::velmora.toString()))
            return "it is not an arrangement";
        return {}; });
    if (text.isNotEmpty())
    {
        const auto chunk = makeStateChunk (text.toRawUTF8(), text.getNumBytesAsUTF8());
        processor.setStateInformation (chunk.getData(), (int)chunk.getSize());
    }
    return file.getProblem();
}

juce::String ArrangementFile::saveFrom (const Processor& processor)
{
    const auto xml = processor.copyState().createXml();
    return xml != nullptr ? file.write (xml->toString()) : juce::String();
}

AppSettings AppSettings::load (ConfigFile& file)
{
    AppSettings settings;
    const auto text = file.read ([] (const juce::MemoryBlock& bytes) -> juce::String
        {
        const auto content = bytes.toString();
        juce::XmlDocument document (content);
        const auto xml = document.getDocumentElement();
        // The parser takes a document cut short for a whole one; the app writes its element complete.
        const auto trimmed = content.trimEnd();
        const auto complete = trimmed.endsWith ("/>") || trimmed.endsWith ("</VelmoraApp>");
        const auto usable = xml != nullptr && document.getLastParseError().isEmpty() && xml->hasTagName ("VelmoraApp") && complete;
        return usable ? juce::String() : juce::String ("it is not the app's settings"); });
    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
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
