// Restores arbitrary bytes as a host's saved state, then checks what the processor saves: one whole sanitised
// arrangement in the framework's chunk, the old one when the bytes could not be read, and stable when restored.
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include "support/StateChunks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
using namespace velmora;
using namespace velmora::test;

void check (bool condition, const char* what, const juce::String& detail = {})
{
    if (condition)
        return;
    std::fprintf (stderr, "state fuzzer: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

juce::MemoryBlock save (Processor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t)std::numeric_limits<int>::max())
        return 0;

    // Two processors live for the whole run (building one per input would dominate the time); every input starts
    // them from the default state so that a failure reproduces from its input alone.
    static Processor processor, second;
    processor.replaceState (makeDefaultState(), false);

    const auto generationBefore = processor.getStateGeneration();
    const auto before = save (processor);
    processor.setStateInformation (data, (int)size);
    const auto after = save (processor);
    const auto bumps = processor.getStateGeneration() - generationBefore;

    check (bumps == 0 || bumps == 1, "the generation grew by", juce::String (bumps));
    if (bumps == 0)
        check (after == before, "an ignored chunk changed the state");

    const auto state = processor.copyState();
    check (findStateViolation (state, ValueForm::typed).isEmpty(), "held state:", findStateViolation (state, ValueForm::typed));
    check (processor.isResetOnPlayEnabled() == (bool)state["resetOnPlay"], "resetOnPlayEnabled differs from the state");

    const auto saved = readChunkTree (after);
    check (saved.isValid(), "the saved chunk is not the framework's XML chunk");
    check (findStateViolation (saved, ValueForm::text).isEmpty(), "saved state:", findStateViolation (saved, ValueForm::text));

    // What was saved restores to itself: sanitising is idempotent and the text forms read back exactly.
    second.setStateInformation (after.getData(), (int)after.getSize());
    check (save (second) == after, "restoring the saved chunk changed it");
    return 0;
}
