// The standalone app's entry point: the command line is checked, then the app starts, only where a window can be
// shown. Without a display the framework would crash while making its first window.
#include "standalone/StandaloneApp.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
// The framework loads the X11 client library at run time as well, so the app still does not link it.
// The framework only looks up the window manager's atoms, never creates them, and without WM_PROTOCOLS and
// WM_DELETE_WINDOW its window would not tell a window manager that it can be asked to close (one started after
// the app would kill it instead), nor understand the request. They are created here, as a window manager does,
// and this connection stays open: an X server that loses its last client resets and forgets its atoms.
bool canOpenDisplayAndPrepareIt()
{
    auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (::dlsym (x11, "XInternAtom"));
    auto* display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;
    if (display != nullptr && internAtom != nullptr)
        for (const auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            internAtom (display, atom, 0);
    if (display == nullptr)
        ::dlclose (x11);
    return display != nullptr;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto launch = velmora::app::parseLaunchArguments (juce::StringArray (argv + 1, argc - 1));
    if (launch.problem.isNotEmpty())
    {
        std::fprintf (stderr, "velmora: %s; see velmora --help\n", launch.problem.toRawUTF8());
        return 2;
    }
    if (launch.help || launch.version)
    {
        std::fputs (launch.help ? velmora::app::usageText : "velmora " JucePlugin_VersionString "\n", stdout);
        return 0;
    }
    if (! canOpenDisplayAndPrepareIt())
    {
        constexpr const char* advice = "The standalone app needs a desktop session; velmora-cli measures files without one.";
        const auto* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == '\0')
            std::fprintf (stderr, "velmora: cannot open a window: no display is set (DISPLAY is empty). %s\n", advice);
        else
            std::fprintf (stderr, "velmora: cannot open a window: the display \"%s\" cannot be reached. %s\n", name, advice);
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
