// velmora-cli state as a user runs it: saved chunks and XML files in, the arrangement's XML out, and one line with
// status 2 for bad input.
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include "support/CliFixture.h"
#include "support/StateChunks.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    class StateCommandTest : public CliFixture
    {
    protected:
        CliResult run (const juce::String& arguments) const { return CliFixture::run ("state " + arguments); }

        juce::String write (const juce::String& name, const juce::MemoryBlock& bytes) const
        {
            const auto file = dir.getChildFile (name);
            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            return file.getFullPathName().quoted();
        }

        juce::String write (const juce::String& name, const juce::String& text) const
        {
            return write (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }

        static juce::ValueTree printedTree (const CliResult& result)
        {
            const auto xml = juce::parseXML (result.out);
            return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
        }
    };
} // namespace

TEST_F (StateCommandTest, DefaultPrintsTheDefaultArrangement)
{
    const auto result = run ("default");
    ASSERT_EQ (result.status, 0) << result.err;
    const auto tree = printedTree (result);
    EXPECT_EQ (findStateViolation (tree, ValueForm::text), juce::String()) << result.out;
    EXPECT_TRUE (sanitiseState (tree).isEquivalentTo (makeDefaultState())) << result.out;
    EXPECT_TRUE (result.err.isEmpty());
}

TEST_F (StateCommandTest, ShowPrintsTheXmlInsideASavedChunkAsIs)
{
    Processor processor;
    auto arrangement = makeDefaultState();
    arrangement.setProperty ("palette", 3, nullptr);
    arrangement.appendChild (makePanelNode (4, 0.75), nullptr);
    processor.replaceState (arrangement, false);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    const auto result = run ("show " + write ("saved.chunk", chunk));
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_TRUE (printedTree (result).isEquivalentTo (readChunkTree (chunk))) << result.out;

    // Not sanitised: showing a chunk is for looking at what a host stored.
    const auto raw = run ("show " + write ("raw.chunk", makeChunk (juce::String (R"(<Velmora palette="12" extra="x"/>)"))));
    ASSERT_EQ (raw.status, 0) << raw.err;
    EXPECT_EQ (printedTree (raw)["palette"].toString(), "12");
    EXPECT_EQ (printedTree (raw)["extra"].toString(), "x");
}

TEST_F (StateCommandTest, SanitisePrintsWhatARestoreInstalls)
{
    // Case: what the file holds, its text
    const std::pair<const char*, juce::String> cases[] = {
        { "values out of range and unknown parts", R"(<Velmora palette="12" rows="2.9" w="abc"><Panel type="9" a="9"/><Other/></Velmora>)" },
        { "another root tag", R"(<Panel type="3"/>)" },
        { "the default as the tool prints it", run ("default").out },
    };
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        const auto result = run ("sanitise " + write ("in.xml", text));
        ASSERT_EQ (result.status, 0) << result.err;

        Processor restored;
        const auto chunk = makeChunk (text);
        restored.setStateInformation (chunk.getData(), (int)chunk.getSize());
        const auto printed = printedTree (result);
        EXPECT_EQ (findStateViolation (printed, ValueForm::text), juce::String()) << result.out;
        EXPECT_TRUE (sanitiseState (printed).isEquivalentTo (restored.copyState())) << result.out;
    }
}

TEST_F (StateCommandTest, RejectsBadInputWithOneLineAndStatusTwo)
{
    const auto valid = makeChunk (juce::String ("<Velmora/>"));
    auto zeroCount = valid;
    zeroCount[4] = zeroCount[5] = 0;
    auto wrongMagic = valid;
    wrongMagic[2] = '3';

    // Case: arguments, a word the message must contain
    const std::pair<juce::String, juce::String> cases[] = {
        { "", "state takes a command: default, show, sanitise" },
        { "default extra", "extra" },
        { "load x", "unknown command \"load\"; state takes default, show, sanitise" },
        { "show", "CHUNK_FILE" },
        { "show " + dir.getChildFile ("missing.chunk").getFullPathName().quoted(), "no such file" },
        { "show " + dir.getFullPathName().quoted(), "folder" },
        { "show " + write ("short.chunk", juce::MemoryBlock (valid.getData(), 8)), "VC2!" },
        { "show " + write ("magic.chunk", wrongMagic), "VC2!" },
        { "show " + write ("zero.chunk", zeroCount), "byte count" },
        { "show " + write ("broken.chunk", makeChunk (juce::String ("<Velmora><Panel></Velmora>"))), "does not parse" },
        { "show " + write ("deep.chunk", makeChunk (juce::String::repeatedString ("<a>", 300))), "refuses" },
        { "sanitise " + write ("broken.xml", juce::String ("<Velmora><Panel></Velmora>")), "does not parse" },
        { "sanitise " + write ("empty.xml", juce::String()), "empty" },
        { "sanitise " + write ("entity.xml", juce::String (R"(<!DOCTYPE a [<!ENTITY a "x&a;">]><Velmora palette="&a;"/>)")), "refuses" },
    };
    for (const auto& [arguments, word] : cases)
        expectBadInput ("state " + arguments, word);
}
} // namespace velmora
