#include "CommandLine.h"

#include <cmath>
#include <cstdio>

namespace velmora::cli
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "velmora-cli: %s\n", message.toRawUTF8());
    return badInputStatus;
}

void printOut (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stdout);
    std::fflush (stdout);
}

bool parseInt (const juce::String& text, int min, int max, int& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return false;
    const auto value = trimmed.getIntValue();
    if (value < min || value > max)
        return false;
    result = value;
    return true;
}

bool parseDouble (const juce::String& text, double min, double max, double& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.eE+-"))
        return false;
    const auto value = trimmed.getDoubleValue();
    if (! std::isfinite (value) || value < min || value > max)
        return false;
    result = value;
    return true;
}
bool takeOptionValue (const juce::StringArray& args, int& i, juce::String& value, juce::String& error)
{
    if (i + 1 >= args.size())
    {
        error = args[i] + " needs a value";
        return false;
    }
    value = args[++i];
    return true;
}

bool takeFileArgument (const juce::String& arg, juce::String& file, juce::String& error)
{
    if (arg.startsWith ("-") && arg != "-")
        error = "unknown option \"" + arg + "\"";
    else if (file.isNotEmpty())
        error = "only one file can be given, not \"" + file + "\" and \"" + arg + "\"";
    else
        file = arg;
    return error.isEmpty();
}
} // namespace velmora::cli
