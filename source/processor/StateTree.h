#pragma once

#include "processor/PanelCatalogue.h"
#include "processor/StateLimits.h"

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{
namespace ids
{
    /** Tag of the root node, "Velmora". */
    extern const juce::Identifier velmora;
    /** Tag of a panel node, "Panel". */
    extern const juce::Identifier panel;
    /** Format version, always 1. */
    extern const juce::Identifier version;
    /** Colour palette index, 0..numPalettes - 1. */
    extern const juce::Identifier palette;
    /** Number of panel rows, 0 (automatic) to maxRows. */
    extern const juce::Identifier rows;
    /** Glow around the panels, bool. */
    extern const juce::Identifier glow;
    /** Reset loudness and true peak when the transport starts, bool. */
    extern const juce::Identifier resetOnPlay;
    /** Editor width in pixels, minWindowWidth..maxWindowWidth ("w"). */
    extern const juce::Identifier width;
    /** Editor height in pixels, minWindowHeight..maxWindowHeight ("h"). */
    extern const juce::Identifier height;
    /** Panel type, 0..7. */
    extern const juce::Identifier type;
    /** Relative width of a panel within its row, minPanelWeight..maxPanelWeight. */
    extern const juce::Identifier weight;
} // namespace ids

/** A "Panel" node of the type and weight, carrying every option of the type at its default; a type outside 0..7
    gets no options. */
juce::ValueTree makePanelNode (int type, double weight);
/** A "Panel" node of the type and weight, carrying every option of the type at its default. */
juce::ValueTree makePanelNode (PanelType type, double weight);

/** The default arrangement: every root property at its default and the five default panels. */
juce::ValueTree makeDefaultState();

/** The property as a number clamped into [min, max]; fallback when missing or not finite. Text (as restored from
    XML) is parsed, and text that is not a number reads as 0. */
double readClampedNumber (const juce::ValueTree& node, const juce::Identifier& key, double min, double max, double fallback);

/** A new, fully typed and clamped copy of any tree, with only known properties and at most maxPanels panels;
    an invalid tree or another root tag gives the default state. Never aliases its input. */
juce::ValueTree sanitiseState (const juce::ValueTree& tree);

/** Most tags (each opened by a '<') the text of a readable chunk may hold; a chunk of ours holds at most fifteen:
    the declaration, the root, twelve panels and the closing tag. */
constexpr int maxStateXmlElements = 256;

/** True when the framework's XML parser can read the text without risk. It steps off the end of malformed UTF-8
    and of a broken character reference, recurses once per nested element, expands the entities of a document type
    without bound and loops forever on a processing instruction followed by text. So the text must be UTF-8 up to
    its first zero byte and only zeros after it, have at most maxStateXmlElements tags, only complete character
    references, no document type and no processing instruction but a leading XML declaration. Every chunk this
    plug-in saves passes. */
bool isReadableStateXml (const char* text, size_t numBytes);

/** Bytes before the text in the framework's XML chunk: the magic "VC2!" and the text's byte count. */
constexpr int stateChunkHeaderBytes = 8;

/** True when data begins with the magic of the framework's XML chunk ("VC2!"). */
bool hasStateChunkMagic (const void* data, size_t numBytes);

/** XML text wrapped in the framework's chunk, as a host hands a saved state back to a restore. */
juce::MemoryBlock makeStateChunk (const void* text, size_t numBytes);

/** True when data is the framework's XML chunk (magic "VC2!", a positive byte count, text) and the text it holds,
    up to the bytes present, passes isReadableStateXml. */
bool isReadableStateChunk (const void* data, int sizeInBytes);
} // namespace velmora
