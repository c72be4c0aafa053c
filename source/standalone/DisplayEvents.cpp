// The framework's X11 classes are declared only where this is set, as in its own modules.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/DisplayEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace velmora::app
{
void dispatchWaitingDisplayEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    const auto& x11 = *juce::X11Symbols::getInstance();
    // QueuedAlready reads nothing from the connection: only what waits in the queue already.
    if (x11.xEventsQueued (display, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11.xConnectionNumber (display));
}
} // namespace velmora::app
