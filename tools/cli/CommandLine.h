#pragma once

#include <juce_core/juce_core.h>

namespace velmora::cli
{
/** Exit status for bad input of any kind. */
constexpr int badInputStatus = 2;

/** Prints one line "velmora-cli: message" on stderr and returns badInputStatus. */
int fail (const juce::String& message);

/** Prints text to stdout as UTF-8, unchanged. */
void printOut (const juce::String& text);

/** Parses a whole decimal integer in [min, max]; false for anything else. */
bool parseInt (const juce::String& text, int min, int max, int& result);

/** Parses a finite decimal number in [min, max]; false for anything else. */
bool parseDouble (const juce::String& text, double min, double max, double& result);

/** For an option that takes a value: steps i onto the value and stores it, or sets error when none follows. */
bool takeOptionValue (const juce::StringArray& args, int& i, juce::String& value, juce::String& error);

/** Takes a plain argument as the command's one FILE; sets error for an unknown option or a second file. */
bool takeFileArgument (const juce::String& arg, juce::String& file, juce::String& error);

/** The commands; each takes the arguments after its own name and returns the process's exit status. */
int runMeasure (const juce::StringArray& args);
int runState (const juce::StringArray& args);
int runGallery (const juce::StringArray& args);
int runSnapshot (const juce::StringArray& args);
} // namespace velmora::cli
