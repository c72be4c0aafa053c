#pragma once

#include "processor/Processor.h"
#include "standalone/JackDeviceType.h"

#include <juce_core/juce_core.h>

namespace velmora::app
{
/** The app's folder in the user's configuration folder: $XDG_CONFIG_HOME/Velmora, or ~/.config/Velmora. */
juce::File getConfigFolder();

/** Replaces the file with text, completely or not at all: the text goes to a temporary file in the same folder,
    reaches the disk and is renamed over the file. A symbolic link keeps pointing at the file it names, which is
    replaced, and a replaced file keeps its permissions. False with a one-line reason in error when it fails; the
    file is then as it was. A file that is not durable skips waiting for the disk (it is only ever complete or not
    renamed yet). */
bool writeFileAtomically (const juce::File& file, const juce::String& text, juce::String& error, bool durable = true);

/**
    The arrangement the app shows, kept between runs as the state tree's XML (what `velmora-cli state default`
    prints, and what `velmora-cli snapshot --state` reads). Message thread.
*/
class ArrangementFile
{
public:
    explicit ArrangementFile (juce::File file);

    /** Restores the file into the processor as a host restores a saved state. A missing file leaves the default
        arrangement; a file that cannot be read as an arrangement is kept beside it under another name, so that
        saving does not overwrite it, and the reason is returned. Empty when all went well. */
    juce::String restoreInto (Processor& processor);

    /** Writes the processor's arrangement when it differs from what the file holds; the reason when that fails. */
    juce::String saveFrom (const Processor& processor);

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
    juce::String written; // the text the file holds, as last read or written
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

    /** The settings in the file; defaults for a missing or unreadable one. */
    static AppSettings load (const juce::File& file);
    /** The settings as the file holds them. */
    juce::String toText() const;
};
} // namespace velmora::app
