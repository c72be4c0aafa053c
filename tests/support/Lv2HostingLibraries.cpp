// The LV2 libraries (serd, sord, sratom, lilv) that the framework's LV2 hosting is built on, as its module
// compiles them, for the test host alone.
#include <juce_audio_processors/juce_audio_processors_lv2_libs.cpp>
