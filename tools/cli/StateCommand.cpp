#include "CommandLine.h"

namespace velmora::cli
{
int runState (const juce::StringArray&)
{
    return fail ("the state command is not available in this build");
}
} // namespace velmora::cli
