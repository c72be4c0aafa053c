// The framework's LV2 hosting, compiled into the test host alone: the shared code the plug-ins link is built
// without it (JUCE_PLUGINHOST_LV2 is set on the test target only), so this translation unit adds the one class
// that setting declares, as the framework's own module file would, and the LV2 libraries it needs.
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
