#pragma once

#include "processor/Processor.h"
#include "standalone/JackDeviceType.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::app
{
/** The app's folder in the user's configuration folder: $XDG_CONFIG_HOME/Velmora, or ~/.config/Velmora. */
juce::File getConfigFolder();

/**
    One of the app's files in its configuration folder, replaced completely or not at all, as the command-line tool
    writes its files (a read-only file is not replaced). One that cannot be used is kept aside under another name
    ("arrangement.unreadable.xml", then "arrangement.unreadable-2.xml", ...) rather than overwritten; when it
    cannot be moved, it is left as it is and not written this run. Message thread.
*/
class ConfigFile
{
public:
    /** instead names what the app starts with when the file cannot be used ("the default arrangement"). */
    ConfigFile (juce::File file, juce::String instead);

    /**
        The file's text, or an empty string for a missing file and for one that cannot be used: one that cannot be
        read, or one for which whyUnusable (given the bytes) gives a reason. That one is kept aside, and
        getProblem() says so.
    */
    juce::String read (const std::function<juce::String (const juce::MemoryBlock&)>& whyUnusable);

    /** Replaces the file with text unless it holds that text already. The one-line reason when this fails, given
        once while the same failure goes on; an empty string otherwise. */
    juce::String write (const juce::String& text);

    /** What reading found (the file kept aside, or left as it is), in one line; empty when all went well. */
    const juce::String& getProblem() const noexcept { return problem; }
    /** Why the last write failed, or an empty string once one succeeded. */
    const juce::String& getWriteError() const noexcept { return writeError; }

private:
    /** Moves the file to the first free name "NAME.unreadable.xml", "NAME.unreadable-2.xml", ...; that name, or
        an empty string with the reason in why. */
    juce::String keepAside (juce::String& why);

    juce::File file;
    juce::String instead;
    juce::String written; // what the file holds, as last read or written
    juce::String problem, writeError;
    bool mayWrite = true; // false while an unusable file that could not be moved aside is there
};

/**
    The arrangement the app shows, kept between runs as the state tree's XML (what `velmora-cli state default`
    prints, and what `velmora-cli snapshot --state` reads). Message thread.
*/
class ArrangementFile
{
public:
    explicit ArrangementFile (juce::File file);

    /** Restores the file into the processor as a host restores a saved state. A missing file leaves the default
        arrangement; one that is not an arrangement is kept aside (see ConfigFile), and the reason is returned.
        Empty when all went well. */
    juce::String restoreInto (Processor& processor);

    /** Writes the processor's arrangement when it differs from what the file holds; the reason when that fails
        (once while it goes on). */
    juce::String saveFrom (const Processor& processor);

    const ConfigFile& getConfigFile() const noexcept { return file; }

private:
    ConfigFile file;
};

/** The app's own settings, kept beside the arrangement. */
struct AppSettings
{
    /** The window's position and size, as juce::ResizableWindow writes them; empty for a centred window. */
    juce::String windowState;
    /** Whether the output carries what is metered. */
    bool monitoring = false;
    /** The device the user chose, as the device manager writes it; null until one was chosen. */
    std::unique_ptr<juce::XmlElement> deviceSetup;
    /** What the JACK ports were connected to. */
    JackConnections jack;
    /** The folder the last file was opened from. */
    juce::String lastFolder;

    /** The settings in the file; defaults for a missing one, and for an unusable one, which is kept aside. */
    static AppSettings load (ConfigFile& file);
    /** The settings as the file holds them. */
    juce::String toText() const;
};
} // namespace velmora::app
