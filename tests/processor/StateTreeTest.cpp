// The saved arrangement: its defaults, the sanitising every incoming tree goes through, and the chunk a host
// saves and restores.
#include "processor/StateTree.h"
#include "processor/PanelCatalogue.h"
#include "processor/Processor.h"

#include "support/Signals.h"
#include "support/StateChunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    juce::ValueTree treeFromXml (const juce::String& text)
    {
        const auto xml = juce::parseXML (text);
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    juce::MemoryBlock save (Processor& processor)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    void restore (Processor& processor, const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), (int)chunk.getSize());
    }

    /** A play head a test switches between blocks. */
    class SwitchedPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }

        bool playing = false;
    };

    constexpr int blockSize = 480;

    void processBlock (Processor& processor, float amplitude)
    {
        auto buffer = sineBlock (1000.0, amplitude, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
} // namespace

TEST (StateTree, DefaultStateIsFiveDefaultPanelsWithEveryValueAtItsDefault)
{
    // Its saved text, value by value, is pinned by ProcessorState.FreshProcessorSavesTheDefaultStateAsTheFrameworkXmlChunk.
    const auto state = makeDefaultState();
    EXPECT_EQ (findStateViolation (state, ValueForm::typed), juce::String());
    EXPECT_TRUE (sanitiseState (state).isEquivalentTo (state)) << "already sanitised";
    ASSERT_EQ (state.getNumChildren(), 5);
    for (const auto& panel : state)
    {
        SCOPED_TRACE (panel.toXmlString());
        for (const auto& option : getPanelOptions ((int)panel["type"]))
            EXPECT_EQ ((int)panel[option.key], option.defaultIndex) << option.key;
    }
}

TEST (StateTree, NewPanelCarriesExactlyTheOptionsOfItsTypeAtTheirDefaults)
{
    for (int type = -1; type <= numPanelTypes; ++type)
    {
        SCOPED_TRACE (type);
        const auto panel = makePanelNode (type, 1.5);
        const auto& options = getPanelOptions (type);
        ASSERT_TRUE (panel.hasType ("Panel"));
        ASSERT_EQ (panel.getNumProperties(), 2 + (int)options.size());
        EXPECT_TRUE (panel["type"].isInt());
        EXPECT_EQ ((int)panel["type"], type);
        EXPECT_TRUE (panel["weight"].isDouble());
        EXPECT_EQ ((double)panel["weight"], 1.5);
        for (size_t i = 0; i < options.size(); ++i)
        {
            EXPECT_EQ (panel.getPropertyName (2 + (int)i).toString(), options[i].key);
            EXPECT_TRUE (panel[options[i].key].isInt());
            EXPECT_EQ ((int)panel[options[i].key], options[i].defaultIndex);
        }
    }
}

TEST (StateTree, SanitisingClampsTruncatesAndDefaultsRestoredText)
{
    struct Case
    {
        const char* name;
        const char* xml;
        int child; // -1 for the root
        const char* key;
        double expected;
    };
    const Case cases[] = {
        { "type 9 clamps to the last type", R"(<Velmora><Panel type="9"/></Velmora>)", 0, "type", 7 },
        { "negative type clamps to the first type", R"(<Velmora><Panel type="-3"/></Velmora>)", 0, "type", 0 },
        { "weight 0.05 rises to the smallest", R"(<Velmora><Panel type="1" weight="0.05"/></Velmora>)", 0, "weight", 0.2 },
        { "weight 12 falls to the largest", R"(<Velmora><Panel type="1" weight="12"/></Velmora>)", 0, "weight", 8.0 },
        { "weight in range keeps its exact value", R"(<Velmora><Panel type="1" weight="0.3333"/></Velmora>)", 0, "weight", 0.3333 },
        { "option 7 of three choices becomes the last", R"(<Velmora><Panel type="1" a="7"/></Velmora>)", 0, "a", 2 },
        { "option -1 becomes the first", R"(<Velmora><Panel type="1" c="-1"/></Velmora>)", 0, "c", 0 },
        { "fractional option truncates", R"(<Velmora><Panel type="0" b="2.7"/></Velmora>)", 0, "b", 2 },
        { "option is limited by the clamped type's choices", R"(<Velmora><Panel type="12" a="9"/></Velmora>)", 0, "a", 3 },
        { "option that is not finite takes its default", R"(<Velmora><Panel type="7" a="nan"/></Velmora>)", 0, "a", 2 },
        { "missing option takes its default", R"(<Velmora><Panel type="3"/></Velmora>)", 0, "c", 1 },
        { "missing weight takes the default", R"(<Velmora><Panel type="3"/></Velmora>)", 0, "weight", 1.0 },
        { "rows 2.9 truncates to 2", R"(<Velmora rows="2.9"/>)", -1, "rows", 2 },
        { "palette 12 clamps to 9", R"(<Velmora palette="12"/>)", -1, "palette", 9 },
        { "width that is not a number reads 0 and clamps to 420", R"(<Velmora w="abc"/>)", -1, "w", 420 },
        { "width with a unit reads its number", R"(<Velmora w="800px"/>)", -1, "w", 800 },
        { "infinite height takes the default", R"(<Velmora h="inf"/>)", -1, "h", 260 },
        { "width too large for a double takes the default", R"(<Velmora w="1e999"/>)", -1, "w", 1280 },
        { "exponent of eleven digits is still infinite", R"(<Velmora w="1e99999999999"/>)", -1, "w", 1280 },
        { "negative exponent of eleven digits is still zero", R"(<Velmora w="5e-99999999999"/>)", -1, "w", 420 },
        { "height 5000 clamps to 1600", R"(<Velmora h="5000"/>)", -1, "h", 1600 },
        { "glow 0.4 is off", R"(<Velmora glow="0.4"/>)", -1, "glow", 0 },
        { "glow 0.6 is on", R"(<Velmora glow="0.6"/>)", -1, "glow", 1 },
        { "resetOnPlay 0 is off", R"(<Velmora resetOnPlay="0"/>)", -1, "resetOnPlay", 0 },
        { "missing resetOnPlay is on", R"(<Velmora/>)", -1, "resetOnPlay", 1 },
        { "any version is written as 1", R"(<Velmora version="7"/>)", -1, "version", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = treeFromXml (c.xml);
        ASSERT_TRUE (input.isValid());
        const auto result = sanitiseState (input);
        EXPECT_EQ (findStateViolation (result, ValueForm::typed), juce::String());
        const auto node = c.child < 0 ? result : result.getChild (c.child);
        ASSERT_TRUE (node.hasProperty (c.key));
        EXPECT_EQ ((double)node[c.key], c.expected);
    }
}

TEST (StateTree, TypedValuesFromTheEditorTakeTheNumericPath)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    // Case: name, property of the first panel or of the root, typed value, expected value
    const std::tuple<const char*, bool, const char*, juce::var, double> cases[] = {
        { "double weight keeps its value", true, "weight", 3.25, 3.25 },
        { "NaN weight takes the default", true, "weight", std::numeric_limits<double>::quiet_NaN(), 1.0 },
        { "infinite weight takes the default", true, "weight", inf, 1.0 },
        { "64-bit palette keeps its value", false, "palette", (juce::int64)5, 5 },
        { "bool false turns glow off", false, "glow", false, 0 },
        { "double rows truncates", false, "rows", 1.99, 1 },
        { "negative infinite width takes the default", false, "w", -inf, 1280 },
    };
    for (const auto& [name, onPanel, key, value, expected] : cases)
    {
        SCOPED_TRACE (name);
        auto input = makeDefaultState();
        (onPanel ? input.getChild (0) : input).setProperty (key, value, nullptr);
        const auto result = sanitiseState (input);
        EXPECT_EQ (findStateViolation (result, ValueForm::typed), juce::String());
        EXPECT_EQ ((double)(onPanel ? result.getChild (0) : result)[key], expected);
    }
}

TEST (StateTree, KeepsTheFirstTwelvePanelsInTheirOrder)
{
    juce::ValueTree input ("Velmora");
    for (int i = 0; i < 15; ++i)
        input.appendChild (makePanelNode (i % numPanelTypes, 0.5 + 0.25 * i), nullptr);

    const auto result = sanitiseState (input);
    ASSERT_EQ (result.getNumChildren(), maxPanels);
    for (int i = 0; i < maxPanels; ++i)
    {
        EXPECT_EQ ((int)result.getChild (i)["type"], i % numPanelTypes);
        EXPECT_EQ ((double)result.getChild (i)["weight"], 0.5 + 0.25 * i);
    }
}

TEST (StateTree, DropsUnknownPropertiesAndChildrenAndReplacesAnotherRootByTheDefault)
{
    const auto result = sanitiseState (treeFromXml (R"(<Velmora extra="1" palette="3"><Other type="2"/>)"
                                                    R"(<Panel type="2" z="5" weight="2"><Panel type="4"/></Panel></Velmora>)"));
    EXPECT_EQ (findStateViolation (result, ValueForm::typed), juce::String());
    ASSERT_EQ (result.getNumChildren(), 1);
    EXPECT_EQ ((int)result["palette"], 3);
    EXPECT_EQ ((int)result.getChild (0)["type"], 2);

    // Case: a tree that is not an arrangement at all
    const juce::ValueTree others[] = { treeFromXml (R"(<Panel type="3"/>)"), treeFromXml ("<velmora palette=\"4\"/>"), juce::ValueTree() };
    for (const auto& other : others)
    {
        SCOPED_TRACE (other.getType().toString());
        EXPECT_TRUE (sanitiseState (other).isEquivalentTo (makeDefaultState()));
    }
}

TEST (StateTree, SanitisingIsIdempotentAndNeverSharesNodesWithItsInput)
{
    const auto input = treeFromXml (R"(<Velmora palette="4" rows="7" w="abc"><Panel type="9" a="-2"/><Panel weight="0.01"/></Velmora>)");
    const auto once = sanitiseState (input);
    EXPECT_TRUE (sanitiseState (once).isEquivalentTo (once));

    auto again = sanitiseState (once);
    again.setProperty ("palette", 8, nullptr);
    again.getChild (0).setProperty ("type", 1, nullptr);
    EXPECT_EQ ((int)once["palette"], 4);
    EXPECT_EQ ((int)once.getChild (0)["type"], 7);
}

TEST (ProcessorState, FreshProcessorSavesTheDefaultStateAsTheFrameworkXmlChunk)
{
    Processor processor;
    const auto chunk = save (processor);
    const auto* bytes = static_cast<const char*> (chunk.getData());
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32)chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);
    EXPECT_EQ (juce::String::fromUTF8 (bytes + 8, (int)chunk.getSize() - 9),
        R"(<?xml version="1.0" encoding="UTF-8"?> <Velmora version="1" palette="0" rows="0" glow="1" resetOnPlay="1" w="1280" h="260">)"
        R"(<Panel type="1" weight="0.55" a="0" b="0" c="0"/><Panel type="0" weight="1.15" a="0" b="1"/>)"
        R"(<Panel type="6" weight="2.0" a="0" b="0" c="1"/><Panel type="3" weight="2.3" a="1" b="0" c="1" d="0" e="0"/>)"
        R"(<Panel type="5" weight="1.0" a="0" b="0" c="0"/></Velmora>)");
    EXPECT_EQ (processor.getStateGeneration(), 0);
}

TEST (ProcessorState, SaveThenRestoreGivesTheSameChunkAndBumpsTheGenerationOnce)
{
    Processor original;
    auto arrangement = makeDefaultState();
    arrangement.setProperty ("palette", 6, nullptr);
    arrangement.setProperty ("resetOnPlay", false, nullptr);
    arrangement.removeChild (0, nullptr);
    arrangement.appendChild (makePanelNode (PanelType::oscilloscope, 1.0 / 3.0), nullptr);
    original.replaceState (arrangement, false);
    EXPECT_EQ (original.getStateGeneration(), 0) << "the editor's own changes do not ask it to reload";

    const auto chunk = save (original);
    Processor restored;
    restore (restored, chunk);
    EXPECT_EQ (restored.getStateGeneration(), 1);
    EXPECT_EQ (save (restored), chunk);
    EXPECT_TRUE (restored.copyState().isEquivalentTo (original.copyState()));
    EXPECT_FALSE (restored.isResetOnPlayEnabled());
}

TEST (ProcessorState, IgnoresChunksItCannotReadSafely)
{
    const auto valid = makeChunk (juce::String (R"(<Velmora palette="2"/>)"));
    auto withBytes = [&] (int offset, std::initializer_list<juce::uint8> replacement)
    {
        auto chunk = valid;
        for (auto b : replacement)
            chunk[(size_t)offset++] = (char)b;
        return chunk;
    };
    // A lead byte without its continuation: the parser skips the quote after it and reads on as if nothing were wrong.
    const std::string malformed = "<Velmora palette=\"2\" x=\"\xc3\"\"/>";
    std::string overlongNesting = "<Velmora>";
    for (int i = 0; i < 1000000; ++i)
        overlongNesting += "\xc0\xbc\x61\xc0\xbe"; // "<a>" with '<' and '>' in overlong two-byte forms

    // Case: what the chunk is, its bytes
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "no bytes at all", juce::MemoryBlock() },
        { "a header of 8 bytes without text", juce::MemoryBlock (valid.getData(), 8) },
        { "a wrong magic", withBytes (0, { 'V', 'C', '3', '!' }) },
        { "a zero byte count", withBytes (4, { 0, 0, 0, 0 }) },
        { "a byte count with the top bit set", withBytes (4, { 0x10, 0, 0, 0x80 }) },
        { "XML that does not parse", makeChunk (juce::String (R"(<Velmora palette="2"><Panel></Velmora>)")) },
        { "text that is not XML", makeChunk (juce::String ("palette 2")) },
        { "nesting a million deep", makeChunk ("<Velmora>" + juce::String::repeatedString ("<a>", 1000000) + juce::String::repeatedString ("</a>", 1000000) + "</Velmora>") },
        { "nesting hidden in overlong UTF-8", makeChunk (overlongNesting.data(), overlongNesting.size()) },
        { "malformed UTF-8 that the parser would step through", makeChunk (malformed.data(), malformed.size()) },
        { "a hexadecimal character reference the parser cannot finish", makeChunk (juce::String (R"(<Velmora palette="2" x="&#xg;"/>)")) },
        { "text after a zero byte", makeChunk ("<Velmora palette=\"2\"/>\0<a", 25) },
        { "a processing instruction followed by text", makeChunk (juce::String (R"(<Velmora palette="2"><?pi?>text</Velmora>)")) },
        { "an entity that refers to itself", makeChunk (juce::String (R"(<!DOCTYPE Velmora [<!ENTITY a "x&a;">]><Velmora palette="&a;"/>)")) },
    };
    for (const auto& [name, chunk] : cases)
    {
        SCOPED_TRACE (name);
        Processor processor;
        auto arrangement = makeDefaultState();
        arrangement.setProperty ("palette", 5, nullptr);
        processor.replaceState (arrangement, false);
        const auto before = save (processor);

        restore (processor, chunk);
        EXPECT_EQ (save (processor), before);
        EXPECT_EQ (processor.getStateGeneration(), 0);
    }

    Processor processor;
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (processor.getStateGeneration(), 0);
}

TEST (ProcessorState, ReadsTheTextPresentWhateverTheByteCountOrTrailingZeroSay)
{
    auto longCount = makeChunk (juce::String (R"(<Velmora palette="2"/>)"));
    longCount[4] = (char)0xff;
    longCount[5] = (char)0xff;
    auto noZero = makeChunk (juce::String (R"(<Velmora palette="2"/>)"));
    noZero.setSize (noZero.getSize() - 1);

    // Case: what the chunk is, its bytes
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "a byte count beyond the bytes present", longCount },
        { "no trailing zero byte", noZero },
    };
    for (const auto& [name, chunk] : cases)
    {
        SCOPED_TRACE (name);
        Processor processor;
        restore (processor, chunk);
        EXPECT_EQ (processor.getStateGeneration(), 1);
        EXPECT_EQ ((int)processor.copyState()["palette"], 2);
    }
}

TEST (ProcessorState, AnotherRootTagInstallsTheDefaultStateAndBumpsTheGenerationOnce)
{
    Processor processor;
    auto arrangement = makeDefaultState();
    arrangement.setProperty ("rows", 2, nullptr);
    arrangement.removeAllChildren (nullptr);
    processor.replaceState (arrangement, false);

    restore (processor, makeChunk (juce::String (R"(<Panel type="3" palette="4"/>)")));
    EXPECT_EQ (processor.getStateGeneration(), 1);
    EXPECT_TRUE (processor.copyState().isEquivalentTo (makeDefaultState()));
}

TEST (ProcessorState, RestoredResetOnPlayDecidesThePlayStartResetAtOnce)
{
    // Case: restored "resetOnPlay", whether a transport start clears the true-peak maximum
    constexpr std::pair<const char*, bool> cases[] = { { "0", false }, { "1", true } };
    for (const auto& [resetOnPlay, resets] : cases)
    {
        SCOPED_TRACE (resetOnPlay);
        Processor processor;
        SwitchedPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, blockSize);

        processBlock (processor, 0.5f);
        const auto peak = processor.getTruePeakMax();
        ASSERT_GT (peak, 0.4f);

        // No editor exists: the restore alone must switch the detector.
        restore (processor, makeChunk (juce::String ("<Velmora resetOnPlay=\"") + resetOnPlay + "\"/>"));
        playHead.playing = true;
        processBlock (processor, 0.0f);
        EXPECT_EQ (processor.getTruePeakMax(), resets ? 0.0f : peak);
    }
}

TEST (ProcessorState, AConditionalInstallIsRefusedOnceAHostRestoreCameIn)
{
    Processor processor;
    auto editorTree = makeDefaultState();
    editorTree.setProperty ("palette", 2, nullptr);
    const auto seen = processor.getStateGeneration();

    restore (processor, makeChunk (juce::String (R"(<Velmora palette="7" resetOnPlay="0"><Panel type="4"/></Velmora>)")));
    const auto restored = processor.copyState();
    EXPECT_FALSE (processor.replaceStateIfGeneration (editorTree, seen));
    EXPECT_TRUE (processor.copyState().isEquivalentTo (restored));
    EXPECT_FALSE (processor.isResetOnPlayEnabled()) << "the audio thread's flag stays with the restored tree";

    EXPECT_TRUE (processor.replaceStateIfGeneration (editorTree, processor.getStateGeneration()));
    EXPECT_TRUE (processor.copyState().isEquivalentTo (sanitiseState (editorTree)));
    EXPECT_TRUE (processor.isResetOnPlayEnabled());
    EXPECT_EQ (processor.getStateGeneration(), seen + 1) << "an install from the editor does not ask it to reload";
}
} // namespace velmora
