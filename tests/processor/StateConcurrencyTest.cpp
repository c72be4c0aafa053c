// A host saving and restoring, the audio thread processing and the editor committing, all at once: every saved
// chunk is one whole sanitised arrangement. The sanitiser build runs this file under ThreadSanitizer too.
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include "support/StateChunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    constexpr int rounds = 600; // per thread
    constexpr int blockSize = 256;

    /** Starts and stops the transport every few blocks. Audio thread only. */
    class BlinkingPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying ((++calls / 3) % 2 == 0);
            return info;
        }

    private:
        mutable int calls = 0;
    };

    /** An arrangement that differs in every root value and in its panels for each seed. */
    juce::ValueTree arrangement (int seed)
    {
        juce::ValueTree tree ("Velmora");
        tree.setProperty ("palette", seed % 10, nullptr);
        tree.setProperty ("rows", seed % 4, nullptr);
        tree.setProperty ("glow", seed % 3 == 0, nullptr);
        tree.setProperty ("resetOnPlay", seed % 2 == 0, nullptr);
        tree.setProperty ("w", 420 + 37 * seed, nullptr);
        tree.setProperty ("h", 130 + 11 * seed, nullptr);
        for (int i = 0; i < seed % 14; ++i)
            tree.appendChild (makePanelNode ((seed + i) % numPanelTypes, 0.25 + 0.5 * i), nullptr);
        return tree;
    }

    juce::String textOf (const juce::MemoryBlock& chunk)
    {
        return chunk.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int)chunk.getSize() - 9) : juce::String();
    }

    juce::String savedTextOf (const juce::ValueTree& tree)
    {
        return textOf (savedChunkOf (tree));
    }
} // namespace

TEST (StateConcurrency, SavesRestoresBlocksAndCommitsAtOnceNeverTearTheState)
{
    std::set<juce::String> wholeStates { savedTextOf (makeDefaultState()) };

    std::vector<juce::ValueTree> commits;
    for (int seed = 0; seed < 7; ++seed)
    {
        commits.push_back (arrangement (seed));
        wholeStates.insert (savedTextOf (commits.back()));
    }

    // Restored chunks carry text values, out-of-range ones included; a third cannot be read and must change nothing.
    std::vector<std::pair<juce::MemoryBlock, bool>> hostChunks;
    for (int seed = 7; seed < 14; ++seed)
    {
        auto tree = arrangement (seed);
        tree.setProperty ("w", 9000, nullptr);
        hostChunks.push_back ({ makeChunk (tree.toXmlString()), true });
        wholeStates.insert (savedTextOf (tree));
    }
    hostChunks.push_back ({ makeChunk (juce::String (R"(<Velmora palette="3"><Panel></Velmora>)")), false });
    hostChunks.push_back ({ makeChunk ("<Velmora>" + juce::String::repeatedString ("<a>", 300) + "</Velmora>"), false });
    hostChunks.push_back ({ juce::MemoryBlock ("VC2!\0\0\0\0<Velmora/>", 19), false });

    Processor processor;
    BlinkingPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> started { false }, hostDone { false }, editorDone { false };
    std::atomic<int> tornChunks { 0 }, tornCopies { 0 }, blocks { 0 };
    auto waitForStart = [&]
    {
        while (! started.load())
            std::this_thread::yield();
    };

    std::thread host ([&]
        {
        waitForStart();
        for (int i = 0; i < rounds; ++i)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            if (wholeStates.count (textOf (saved)) == 0 || findStateViolation (readChunkTree (saved), ValueForm::text).isNotEmpty())
                ++tornChunks;
            const auto& chunk = hostChunks[(size_t) i % hostChunks.size()].first;
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        }
        hostDone = true; });

    std::thread audio ([&]
        {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        juce::MidiBuffer midi;
        waitForStart();
        while (! (hostDone.load() && editorDone.load()))
        {
            processor.processBlock (buffer, midi);
            ++blocks;
        } });

    started = true;
    for (int i = 0; i < rounds; ++i)
    {
        processor.replaceState (commits[(size_t)i % commits.size()], false);
        if (findStateViolation (processor.copyState(), ValueForm::typed).isNotEmpty())
            ++tornCopies;
    }
    editorDone = true;
    host.join();
    audio.join();

    EXPECT_EQ (tornChunks.load(), 0);
    EXPECT_EQ (tornCopies.load(), 0);
    EXPECT_GT (blocks.load(), 0);

    auto readableRestores = 0;
    for (int i = 0; i < rounds; ++i)
        readableRestores += hostChunks[(size_t)i % hostChunks.size()].second ? 1 : 0;
    EXPECT_EQ (processor.getStateGeneration(), readableRestores) << "only readable host restores ask the editor to reload";

    const auto final = processor.copyState();
    EXPECT_EQ (processor.isResetOnPlayEnabled(), (bool) final["resetOnPlay"]) << "the audio thread's flag follows the last installed state";
}
} // namespace velmora
