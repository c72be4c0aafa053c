#include "CommandLine.h"

namespace velmora::cli
{
int runGallery (const juce::StringArray&)
{
    return fail ("the gallery command is not available in this build");
}
} // namespace velmora::cli
