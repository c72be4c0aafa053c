// velmora-cli state as a user runs it: saved chunks and XML files in, the arrangement's XML out, and one line with
// status 2 for bad input.
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include "processor/PanelCatalogue.h"

#include "support/CliFixture.h"
#include "support/HostedPlugin.h"
#include "support/StateChunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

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
    auto arrangement = makeDefaultState();
    arrangement.setProperty ("palette", 3, nullptr);
    arrangement.appendChild (makePanelNode (PanelType::spectrogram, 0.75), nullptr);
    const auto chunk = savedChunkOf (arrangement);

    const auto result = run ("show " + write ("saved.chunk", chunk));
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_TRUE (printedTree (result).isEquivalentTo (readChunkTree (chunk))) << result.out;

    // Not sanitised: showing a chunk is for looking at what a host stored.
    const auto raw = run ("show " + write ("raw.chunk", makeChunk (juce::String (R"(<Velmora palette="12" extra="x"/>)"))));
    ASSERT_EQ (raw.status, 0) << raw.err;
    EXPECT_EQ (printedTree (raw)["palette"].toString(), "12");
    EXPECT_EQ (printedTree (raw)["extra"].toString(), "x");
}

TEST_F (StateCommandTest, ShowReadsTheVst3PresetAHostStores)
{
    auto instance = loadForTest();
    ASSERT_NE (instance, nullptr);
    const auto chunk = makeChunk (juce::String (R"(<Velmora palette="5" rows="2"><Panel type="7" weight="2" a="1"/></Velmora>)"));
    restorePluginChunk (*instance, chunk);

    // The stream the VST3 SDK writes for a .vstpreset or a project: header, component and controller states, list.
    struct PresetOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    } visitor;
    instance->getExtensions (visitor);
    const auto& preset = visitor.preset;
    ASSERT_GT (preset.getSize(), 48u);
    ASSERT_EQ (std::memcmp (preset.getData(), "VST3", 4), 0);

    const auto shown = run ("show " + write ("saved.vstpreset", preset));
    ASSERT_EQ (shown.status, 0) << shown.err;
    const auto tree = printedTree (shown);
    EXPECT_EQ (tree["palette"].toString(), "5") << shown.out;
    EXPECT_TRUE (sanitiseState (tree).isEquivalentTo (sanitiseState (readChunkTree (chunk)))) << shown.out;

    // Case: what is changed in the preset, a word of the refusal
    auto otherPlugin = preset, noComponent = preset, pastTheEnd = preset, zeroClassId = preset;
    static_cast<char*> (otherPlugin.getData())[8] = static_cast<char*> (otherPlugin.getData())[8] == '0' ? '1' : '0';
    std::memset (juce::addBytesToPointer (zeroClassId.getData(), 8), 0, 32);
    const auto listAt = (size_t)juce::ByteOrder::littleEndianInt64 (juce::addBytesToPointer (preset.getData(), 40));
    for (size_t entry = listAt + 8; entry + 20 <= preset.getSize(); entry += 20)
        if (std::memcmp (juce::addBytesToPointer (preset.getData(), entry), "Comp", 4) == 0)
        {
            std::memcpy (juce::addBytesToPointer (noComponent.getData(), entry), "Cont", 4);
            const auto huge = juce::ByteOrder::swapIfBigEndian ((juce::uint64)1 << 40);
            std::memcpy (juce::addBytesToPointer (pastTheEnd.getData(), entry + 12), &huge, 8);
        }
    const std::pair<juce::MemoryBlock, const char*> cases[] = {
        { otherPlugin, "a VST3 preset of another plug-in" },
        { zeroClassId, "a damaged VST3 preset (its class id is not 32 hexadecimal digits)" },
        { noComponent, "without a component state" },
        { pastTheEnd, "outside it" },
        { juce::MemoryBlock (preset.getData(), 40), "shorter than its header" },
        { juce::MemoryBlock (preset.getData(), listAt + 10), "its chunk list runs past its end" },
    };
    for (const auto& [bytes, word] : cases)
        expectBadInput ("state show " + write ("bad.vstpreset", bytes), word);
}

TEST_F (StateCommandTest, RefusesToPrintIntoTheFileItReads)
{
    write ("saved.chunk", makeChunk (juce::String (R"(<Velmora palette="4"/>)")));
    write ("state.xml", juce::String (R"(<Velmora palette="4"/>)"));
    ASSERT_EQ (::link (dir.getChildFile ("state.xml").getFullPathName().toRawUTF8(), dir.getChildFile ("hard.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("saved.chunk", dir.getChildFile ("link.chunk").getFullPathName().toRawUTF8()), 0);
    juce::MemoryBlock chunk, xml;
    ASSERT_TRUE (dir.getChildFile ("saved.chunk").loadFileAsData (chunk));
    ASSERT_TRUE (dir.getChildFile ("state.xml").loadFileAsData (xml));

    // Case: arguments, where standard output is appended to (the input itself, through a link to it, or a hard link)
    const std::pair<const char*, const char*> cases[] = {
        { "state show saved.chunk", ">> saved.chunk" },
        { "state show link.chunk", ">> saved.chunk" },
        { "state sanitise state.xml", ">> state.xml" },
        { "state sanitise state.xml", ">> hard.xml" },
    };
    for (const auto& [arguments, redirection] : cases)
    {
        const auto r = runRedirected ({}, arguments, redirection);
        SCOPED_TRACE (juce::String (arguments) + " " + redirection);
        EXPECT_EQ (r.status, 2);
        EXPECT_TRUE (r.err.startsWith ("velmora-cli: cannot write to standard output: it is the same file as the input ")) << r.err;
        juce::MemoryBlock chunkNow, xmlNow;
        ASSERT_TRUE (dir.getChildFile ("saved.chunk").loadFileAsData (chunkNow));
        ASSERT_TRUE (dir.getChildFile ("state.xml").loadFileAsData (xmlNow));
        EXPECT_TRUE (chunkNow == chunk && xmlNow == xml) << "the input is untouched";
    }
    EXPECT_EQ (runRedirected ({}, "state show saved.chunk", ">> other.xml").status, 0);
}

TEST_F (StateCommandTest, SchemaCoversEveryPropertyTypeAndOptionAsARestoreReadsThem)
{
    const auto result = run ("schema");
    ASSERT_EQ (result.status, 0) << result.err;
    const auto& text = result.out;

    // Every root property with its default, and the range a restore clamps it to.
    const auto defaults = makeDefaultState();
    for (int i = 0; i < defaults.getNumProperties(); ++i)
    {
        const auto key = defaults.getPropertyName (i).toString();
        SCOPED_TRACE (key);
        const auto line = text.fromFirstOccurrenceOf ("\n  " + key + " ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        ASSERT_TRUE (line.isNotEmpty()) << text;
        const auto value = defaults[defaults.getPropertyName (i)];
        EXPECT_TRUE (line.endsWith ("default " + (value.isBool() ? juce::String ((bool)value ? 1 : 0) : value.toString()))) << line;
        if (value.isBool())
            continue;
        const auto low = line.fromFirstOccurrenceOf ("int", false, false).trim().upToFirstOccurrenceOf (" to ", false, false);
        const auto high = line.fromFirstOccurrenceOf (" to ", false, false).upToFirstOccurrenceOf (" ", false, false);
        for (const auto& [pushed, bound] : { std::pair { "-99999", low }, { "99999", high } })
        {
            Processor restored;
            const auto chunk = makeChunk ("<Velmora " + key + "=\"" + pushed + "\"/>");
            restored.setStateInformation (chunk.getData(), (int)chunk.getSize());
            EXPECT_EQ (restored.copyState()[defaults.getPropertyName (i)].toString(), bound) << line;
        }
    }

    // Every panel type under its id, each option with its key, label and default, each choice with its index.
    for (int type = 0; type < numPanelTypes; ++type)
    {
        SCOPED_TRACE (type);
        const auto section = text.fromFirstOccurrenceOf ("  type " + juce::String (type) + ": " + getPanelTypeName (type) + "\n", false, false)
                                 .upToFirstOccurrenceOf ("  type ", false, false);
        ASSERT_TRUE (section.isNotEmpty()) << text;
        for (const auto& option : getPanelOptions (type))
        {
            const auto choices = section.fromFirstOccurrenceOf (juce::String (option.key) + "  " + option.label + ", default " + juce::String (option.defaultIndex) + "\n", false, false);
            ASSERT_TRUE (choices.isNotEmpty()) << option.label << "\n"
                                               << section;
            for (int choice = 0; choice < option.choices.size(); ++choice)
                EXPECT_TRUE (choices.contains (juce::String (choice) + ": " + option.choices[choice] + "\n")) << option.choices[choice];
        }
    }
    EXPECT_FALSE (text.contains ("type " + juce::String (numPanelTypes) + ":"));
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
        { "", "state takes a command: default, show, sanitise, schema" },
        { "default extra", "extra" },
        { "load x", "unknown command \"load\"; state takes default, show, sanitise, schema" },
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
