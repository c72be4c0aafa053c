#include "CommandLine.h"

namespace velmora::cli
{
int runSnapshot (const juce::StringArray&)
{
    return fail ("the snapshot command is not available in this build");
}
} // namespace velmora::cli
