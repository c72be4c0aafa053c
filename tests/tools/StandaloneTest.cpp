// The standalone app as a user runs it: from a terminal, on an X display with or without a JACK server, closed by
// the window manager, started again.
#include "audiofile/MessageText.h"
#include "processor/StateTree.h"
#include "support/AppSession.h"
#include "support/Signals.h"
#include "support/SoundFiles.h"
#include "support/XWindowManager.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora
{
namespace
{
    using namespace test;

    constexpr double timeoutSeconds = 60.0; // generous: a loaded two-core machine runs three servers and the app
    constexpr float toneAmplitude = 0.1f; // -20 dBFS on both channels: -20 LUFS at 997 Hz
    constexpr double toneLufs = -20.0;
    constexpr int jackRate = 48000;
    constexpr int barHeight = 30;
    constexpr int ticksPerSave = 10; // the app saves its settings every tenth tick

    std::function<bool (const juce::var&)> momentaryNear (double lufs)
    {
        return [lufs] (const juce::var& r)
        { return r["momentaryLufs"].isDouble() && std::abs ((double)r["momentaryLufs"] - lufs) < 0.3; };
    }

    std::function<bool (const juce::var&)> windowAt (int x, int y, int w, int h)
    {
        return [=] (const juce::var& r)
        {
            const auto* b = r["window"].getArray();
            return b != nullptr && b->size() == 4 && (int)(*b)[0] == x && (int)(*b)[1] == y && (int)(*b)[2] == w && (int)(*b)[3] == h;
        };
    }

    /** What `velmora-cli measure --json FILE` prints on stdout and stderr. */
    std::pair<juce::var, juce::String> measureWithTheTool (const juce::File& file, const juce::File& folder)
    {
        const auto out = folder.getChildFile ("tool.out"), err = folder.getChildFile ("tool.err");
        const auto command = juce::String (VELMORA_CLI_PATH).quoted() + " measure --json " + file.getFullPathName().quoted() + " > "
            + out.getFullPathName().quoted() + " 2> " + err.getFullPathName().quoted();
        std::system (command.toRawUTF8());
        return { juce::JSON::parse (out.loadFileAsString()), err.loadFileAsString().trimEnd() };
    }

    /** A WAV header announcing that many seconds of 16-bit stereo at 48 kHz, and as many zero bytes after it,
        which the file system keeps as a hole: a long silent file made at once. */
    juce::File writeLongSilence (const juce::File& file, double seconds)
    {
        constexpr int rate = 48000, channels = 2, bytesPerSample = 2;
        const auto dataBytes = (juce::uint32)std::llround (seconds * rate) * channels * bytesPerSample;
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        header.writeInt ((int)(36 + dataBytes));
        header.write ("WAVEfmt ", 8);
        header.writeInt (16);
        header.writeShort (1); // PCM
        header.writeShort (channels);
        header.writeInt (rate);
        header.writeInt (rate * channels * bytesPerSample);
        header.writeShort (channels * bytesPerSample);
        header.writeShort (8 * bytesPerSample);
        header.write ("data", 4);
        header.writeInt ((int)dataBytes);
        EXPECT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
        EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t)(header.getDataSize() + dataBytes)), 0);
        return file;
    }

    /** Clicks the bar's FILE button, as the user does, and waits for its menu. */
    bool openFileMenu (const AppProcess& app, const std::string& display)
    {
        const auto* bounds = app.readings()["window"].getArray();
        if (bounds == nullptr || bounds->size() != 4)
            return false;
        constexpr int fileButtonCentreX = 32; // the bar's first button
        return clickInWindow (display, app.windowId(), fileButtonCentreX, (int)(*bounds)[3] - barHeight / 2)
            && app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
                { return (bool)r["fileMenu"]; });
    }

    /** Chooses the FILE menu's item of that place (1 for the first), with the keys, as the user may. */
    bool chooseFromFileMenu (const AppProcess& app, const std::string& display, int item)
    {
        if (! openFileMenu (app, display))
            return false;
        for (int i = 0; i < item; ++i)
            pressKey (display, app.windowId(), "Down");
        pressKey (display, app.windowId(), "Return");
        return app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
            { return ! (bool)r["fileMenu"]; });
    }

    /** Whether the app's readings say it keeps a connection of its port (short name) to a port of another
        client. */
    bool keepsConnection (const juce::var& readings, const char* ownPort, const std::string& peer)
    {
        const auto* peers = readings["jackConnections"][ownPort].getArray();
        return peers != nullptr && peers->contains (juce::String (peer));
    }

    /** Whether the settings file keeps a connection of the app's port (short name) to a port of another client. */
    bool savedConnection (const juce::File& settingsFile, const char* ownPort, const std::string& peer)
    {
        const auto xml = juce::parseXML (settingsFile);
        if (xml == nullptr || xml->getChildByName ("JACK") == nullptr)
            return false;
        for (const auto* port : xml->getChildByName ("JACK")->getChildWithTagNameIterator ("PORT"))
            if (port->getStringAttribute ("name") == ownPort)
                for (const auto* connection : port->getChildWithTagNameIterator ("CONNECTION"))
                    if (connection->getStringAttribute ("to") == juce::String (peer))
                        return true;
        return false;
    }

    /** Clicks the bar's status line, which dismisses the problem it shows. */
    bool clickStatus (const AppProcess& app, const std::string& display)
    {
        const auto* bounds = app.readings()["window"].getArray();
        constexpr int statusX = 90; // past the FILE button
        return bounds != nullptr && bounds->size() == 4 && clickInWindow (display, app.windowId(), statusX, (int)(*bounds)[3] - barHeight / 2);
    }

    juce::StringArray noticesOf (const juce::var& readings)
    {
        juce::StringArray result;
        if (const auto* list = readings["notices"].getArray())
            for (const auto& n : *list)
                result.add (n.toString());
        return result;
    }

    std::function<bool (const juce::var&)> windowSized (int w, int h)
    {
        return [=] (const juce::var& r)
        {
            const auto* b = r["window"].getArray();
            return b != nullptr && b->size() == 4 && (int)(*b)[2] == w && (int)(*b)[3] == h;
        };
    }
} // namespace

TEST (StandaloneApp, RefusesBadArgumentsAndAMissingDisplayInOneLine)
{
    const TemporaryFolder folder ("velmora-standalone");
    const auto out = folder.get().getChildFile ("output.txt");
    // Case: the display, the arguments, the exit status, what the output says
    struct Case
    {
        const char* display;
        const char* arguments;
        int status;
        const char* text;
    };
    constexpr Case cases[] = {
        { "", "", 1, "velmora: cannot open a window: no display is set" },
        { ":4711", "", 1, "velmora: cannot open a window: the display \":4711\" cannot be reached" },
        { "", "--help", 0, "usage: velmora [FILE]" },
        { "", "--frobnicate", 2, "velmora: unknown option \"--frobnicate\"" },
        { "", "one.wav two.wav", 2, "velmora: one FILE at most" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.display) + " " + c.arguments);
        const auto command = juce::String ("DISPLAY=") + c.display + " " + juce::String (VELMORA_STANDALONE_PATH).quoted() + " " + c.arguments + " > "
            + out.getFullPathName().quoted() + " 2>&1";
        const auto raw = std::system (command.toRawUTF8());
        ASSERT_TRUE (WIFEXITED (raw)) << "ended by a signal";
        EXPECT_EQ (WEXITSTATUS (raw), c.status);
        const auto said = out.loadFileAsString();
        EXPECT_TRUE (said.startsWith (c.text)) << said;
        if (c.status != 0)
        {
            EXPECT_EQ (said.trimEnd().indexOfChar ('\n'), -1) << "one line: " << said;
        }
    }
}

TEST (StandaloneApp, MetersJackInputWithASilentOutputAndReconnectsItsPortsNextTime)
{
    const TemporaryFolder session ("velmora-app-test");
    const VirtualDisplay display (session.get().getChildFile ("xvfb.log"));
    ASSERT_FALSE (display.name().empty());
    const JackServer jack (session.get().getChildFile ("jackd.log"));
    ASSERT_FALSE (jack.name().empty()) << session.get().getChildFile ("jackd.log").loadFileAsString();
    auto toneClient = std::make_unique<ToneClient> (jack.name(), "velmora-tone", toneAmplitude);
    ASSERT_TRUE (toneClient->isOpen());
    const auto settingsFile = session.get().getChildFile ("config/Velmora/standalone.xml");
    const auto onJack = [] (const juce::var& r)
    { return r["jackClient"].toString().isNotEmpty(); };

    {
        AppProcess app (session.get(), display.name(), jack.name());
        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, onJack)) << app.log();
        const auto client = app.readings()["jackClient"].toString().toStdString();
        for (const auto* port : { ":in_1", ":in_2", ":out_1", ":out_2" })
            EXPECT_TRUE (toneClient->portExists (client + port)) << client << port;
        ASSERT_TRUE (toneClient->connectBothWays (client));

        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, momentaryNear (toneLufs))) << juce::JSON::toString (app.readings());
        toneClient->resetCapture();
        ASSERT_TRUE (waitUntil (timeoutSeconds, [&]
            { return toneClient->capturedFrames() >= jackRate; }));
        EXPECT_EQ (toneClient->capturedPeak(), 0.0f) << "the output is silent while monitoring is off";

        ASSERT_TRUE (sendCloseRequest (display.name(), app.windowId()));
        EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
    }

    // A start while the other app is not running keeps its connections for its return.
    toneClient = nullptr;
    {
        AppProcess app (session.get(), display.name(), jack.name());
        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, onJack)) << app.log();
        ASSERT_TRUE (sendCloseRequest (display.name(), app.windowId()));
        EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
    }
    for (const auto* ownPort : { "in_1", "in_2" })
        EXPECT_TRUE (savedConnection (settingsFile, ownPort, std::string ("velmora-tone:out_") + ownPort[3])) << settingsFile.loadFileAsString();
    toneClient = std::make_unique<ToneClient> (jack.name(), "velmora-tone", toneAmplitude);
    ASSERT_TRUE (toneClient->isOpen());

    // Monitoring switched on, as the settings' switch stores it.
    const auto settings = juce::parseXML (settingsFile);
    ASSERT_NE (settings, nullptr);
    settings->setAttribute ("monitoring", true);
    ASSERT_TRUE (settings->writeTo (settingsFile));

    {
        // The test connects nothing this time: the app restores its ports' connections itself.
        AppProcess app (session.get(), display.name(), jack.name());
        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, momentaryNear (toneLufs))) << juce::JSON::toString (app.readings());
        toneClient->resetCapture();
        ASSERT_TRUE (waitUntil (timeoutSeconds, [&]
            { return toneClient->capturedFrames() >= jackRate; }));
        EXPECT_NEAR (toneClient->capturedPeak(), toneAmplitude, 1.0e-4f) << "with monitoring on, the output carries the input";
        app.process().terminate(); // a session ending quits as cleanly
        EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
    }
}

TEST (StandaloneApp, KeepsRunningWhenItsJackServerStopsAndConnectsItsPortsAgainAsTheUserLeftThem)
{
    const TemporaryFolder session ("velmora-app-test");
    const VirtualDisplay display (session.get().getChildFile ("xvfb.log"));
    ASSERT_FALSE (display.name().empty());
    JackServer jack (session.get().getChildFile ("jackd.log"));
    ASSERT_FALSE (jack.name().empty());
    const auto onJack = [] (const juce::var& r)
    { return r["jackClient"].toString().isNotEmpty(); };
    const std::string tonePort = "velmora-tone:out_2";
    constexpr double oneChannelLufs = toneLufs - 3.01; // the tone on one channel of two

    AppProcess app (session.get(), display.name(), jack.name());
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, onJack)) << app.log();
    const auto client = app.readings()["jackClient"].toString().toStdString();
    {
        // The user connects the tone both ways, then takes its second channel away from the meter.
        ToneClient tone (jack.name(), "velmora-tone", toneAmplitude);
        ASSERT_TRUE (tone.connectBothWays (client));
        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, momentaryNear (toneLufs))) << juce::JSON::toString (app.readings());
        ASSERT_TRUE (tone.disconnect (tonePort, client + ":in_2"));
        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [&] (const juce::var& r)
            { return ! keepsConnection (r, "in_2", tonePort) && keepsConnection (r, "in_1", "velmora-tone:out_1"); }))
            << juce::JSON::toString (app.readings());
    }

    // The tone's app quits, then the server; the server comes back before the tone's app.
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return keepsConnection (r, "in_1", "velmora-tone:out_1") && keepsConnection (r, "out_2", "velmora-tone:in_2"); }))
        << "kept when the other app quits: " << juce::JSON::toString (app.readings());
    jack.stop();
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return r["deviceType"].toString() != "JACK"; }))
        << juce::JSON::toString (app.readings());
    EXPECT_TRUE (app.process().isRunning());
    ASSERT_TRUE (jack.start());
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, onJack)) << juce::JSON::toString (app.readings());
    // The new server's silence is metered for longer than it takes to save the settings twice.
    const auto ticksBack = (int)app.readings()["ticks"];
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [ticksBack] (const juce::var& r)
        { return (int)r["ticks"] >= ticksBack + 2 * ticksPerSave && ! r["momentaryLufs"].isDouble(); }))
        << juce::JSON::toString (app.readings());

    // When it comes back, the app connects it by itself, as the user left it: its first channel only.
    ToneClient tone (jack.name(), "velmora-tone", toneAmplitude);
    ASSERT_TRUE (tone.isOpen());
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, momentaryNear (oneChannelLufs))) << juce::JSON::toString (app.readings());
    ASSERT_TRUE (waitUntil (timeoutSeconds, [&]
        { return tone.isConnected ("in_1", client + ":out_1") && tone.isConnected ("in_2", client + ":out_2"); }));
    EXPECT_FALSE (tone.isConnected ("out_2", client + ":in_2"));
    ASSERT_TRUE (sendCloseRequest (display.name(), app.windowId()));
    EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();

    const auto settingsFile = app.configFolder().getChildFile ("standalone.xml");
    EXPECT_TRUE (savedConnection (settingsFile, "in_1", "velmora-tone:out_1")) << settingsFile.loadFileAsString();
    EXPECT_FALSE (savedConnection (settingsFile, "in_2", tonePort)) << settingsFile.loadFileAsString();
    EXPECT_TRUE (savedConnection (settingsFile, "out_1", "velmora-tone:in_1")) << settingsFile.loadFileAsString();
}

TEST (StandaloneApp, QuitsOnTheWindowManagersCloseRequestAndComesBackAsItWasLeft)
{
    const TemporaryFolder session ("velmora-app-test");
    const VirtualDisplay display (session.get().getChildFile ("xvfb.log"));
    ASSERT_FALSE (display.name().empty());

    // The user's arrangement: another palette, two panels, 900 by 400.
    auto arrangement = makeDefaultState();
    arrangement.setProperty (ids::palette, 7, nullptr);
    arrangement.setProperty (ids::width, 900, nullptr);
    arrangement.setProperty (ids::height, 400, nullptr);
    while (arrangement.getNumChildren() > 2)
        arrangement.removeChild (2, nullptr);
    const auto folder = session.get().getChildFile ("config/Velmora");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("arrangement.xml").replaceWithText (arrangement.createXml()->toString()));

    {
        AppProcess app (session.get(), display.name(), {});
        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, windowSized (900, 400 + barHeight))) << juce::JSON::toString (app.readings()) << app.log();
        const auto r = app.readings();
        // Without any device the window says so in one line; with one it shows the meters.
        EXPECT_EQ (r["notice"].toString().isNotEmpty(), r["deviceType"].toString().isEmpty()) << juce::JSON::toString (r);

        EXPECT_TRUE (windowAcceptsCloseRequests (display.name(), app.windowId()));
        ASSERT_TRUE (moveAndResizeWindow (display.name(), app.windowId(), 40, 50, 1000, 500));
        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, windowAt (40, 50, 1000, 500))) << juce::JSON::toString (app.readings());
        ASSERT_TRUE (sendCloseRequest (display.name(), app.windowId()));
        EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
    }

    const auto saved = juce::ValueTree::fromXml (folder.getChildFile ("arrangement.xml").loadFileAsString());
    auto expected = sanitiseState (arrangement);
    expected.setProperty (ids::width, 1000, nullptr);
    expected.setProperty (ids::height, 500 - barHeight, nullptr);
    EXPECT_TRUE (sanitiseState (saved).isEquivalentTo (expected)) << folder.getChildFile ("arrangement.xml").loadFileAsString();
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left behind";

    {
        AppProcess app (session.get(), display.name(), {});
        EXPECT_TRUE (app.waitForReadings (timeoutSeconds, windowAt (40, 50, 1000, 500))) << juce::JSON::toString (app.readings());
        ASSERT_TRUE (sendCloseRequest (display.name(), app.windowId()));
        EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
    }
    EXPECT_TRUE (sanitiseState (juce::ValueTree::fromXml (folder.getChildFile ("arrangement.xml").loadFileAsString())).isEquivalentTo (expected));
}
TEST (StandaloneApp, AnalysesAFileFromTheCommandLineAsTheCommandLineToolMeasuresIt)
{
    const TemporaryFolder session ("velmora-app-test");
    const VirtualDisplay display (session.get().getChildFile ("xvfb.log"));
    ASSERT_FALSE (display.name().empty());
    constexpr double cdRate = 44100.0;

    // Case: file, audio, sample rate, the share of its bytes kept (a file cut short); the tool measures or refuses
    // each, except that the app refuses surround, which the plug-in's meters do not show
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        double rate;
        double bytesKept;
    };
    const Case cases[] = {
        { "steps.wav", join (sine (997.0, -30.0, 6.0, 2, cdRate), noise (7, -14.0, 6.0, 2, cdRate)), cdRate, 1.0 },
        { "mono.wav", sine (997.0, -20.0, 5.0, 1), 48000.0, 1.0 },
        { "cut.wav", join (sine (997.0, -30.0, 4.0, 2, cdRate), sine (997.0, -18.0, 4.0, 2, cdRate)), cdRate, 0.8 },
        { "three.wav", sine (997.0, -20.0, 1.0, 3), 48000.0, 1.0 },
        { "surround.wav", sine (997.0, -20.0, 1.0, 6), 48000.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = session.get().getChildFile (c.name);
        writeSoundFile (file, SF_FORMAT_WAV | SF_FORMAT_PCM_24, c.audio, c.rate);
        if (c.bytesKept < 1.0)
        {
            ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t)((double)file.getSize() * c.bytesKept)), 0);
        }
        const auto [measured, toolSays] = measureWithTheTool (file, session.get());

        AppProcess app (session.get(), display.name(), {}, { file.getFullPathName().toStdString() });
        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
            { return (bool)r["analysed"] || r["status"].toString().startsWith ("cannot"); }))
            << juce::JSON::toString (app.readings()) << app.log();
        const auto r = app.readings();
        if (c.audio.getNumChannels() > 2 && measured.isObject())
        {
            EXPECT_TRUE (r["status"].toString().startsWith ("cannot play " + quoted (file.getFullPathName()) + ": it has 6 channels")) << r["status"].toString();
            EXPECT_TRUE (app.log().contains ("velmora: cannot play")) << app.log();
        }
        else if (measured.isObject())
        {
            EXPECT_NEAR ((double)r["integratedLufs"], (double)measured["integratedLufs"], 0.002) << juce::JSON::toString (r);
            EXPECT_NEAR ((double)r["loudnessRangeLu"], (double)measured["loudnessRangeLu"], 0.002);
            EXPECT_NEAR ((double)r["truePeakDbtp"], (double)measured["truePeakDbtp"], 0.002);
            EXPECT_NEAR ((double)r["positionSeconds"], (double)measured["seconds"], 0.001) << "the whole file";
            // The same warning, less the tool's name.
            EXPECT_EQ (toolSays.isNotEmpty(), c.bytesKept < 1.0) << toolSays;
            EXPECT_EQ (r["warnings"].toString(), toolSays.fromFirstOccurrenceOf ("velmora-cli: warning: ", false, false));
        }
        else
        {
            // The same refusal, in the window and on stderr.
            const auto refusal = toolSays.fromFirstOccurrenceOf ("velmora-cli: ", false, false);
            EXPECT_TRUE (refusal.startsWith ("cannot measure")) << toolSays;
            EXPECT_EQ (r["status"].toString(), refusal);
            EXPECT_TRUE (app.log().contains ("velmora: " + refusal)) << app.log();
        }
        app.process().terminate();
        EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
    }
}

TEST (StandaloneApp, TakesClicksKeysAndACloseRequestWhileItAnalysesALongFile)
{
    const TemporaryFolder session ("velmora-app-test");
    const VirtualDisplay display (session.get().getChildFile ("xvfb.log"));
    ASSERT_FALSE (display.name().empty());
    // Twenty minutes take the analysis some seconds: input must not wait for its end.
    const auto file = writeLongSilence (session.get().getChildFile ("long.wav"), 20 * 60.0);
    const auto analysing = [] (const juce::var& r)
    { return r["transport"].toString() == "analysing"; };

    AppProcess app (session.get(), display.name(), {}, { file.getFullPathName().toStdString() });
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, analysing)) << app.log();
    ASSERT_TRUE (openFileMenu (app, display.name())) << juce::JSON::toString (app.readings());
    EXPECT_TRUE (analysing (app.readings())) << "the click was taken during the analysis";
    pressKey (display.name(), app.windowId(), "Escape");
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return ! (bool)r["fileMenu"]; }));
    EXPECT_TRUE (analysing (app.readings())) << "the key was taken during the analysis";

    ASSERT_TRUE (sendCloseRequest (display.name(), app.windowId()));
    EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
    // The readings it wrote as it quit.
    EXPECT_TRUE (analysing (app.readings())) << "quit at once, not at the analysis's end: " << juce::JSON::toString (app.readings());
}

TEST (StandaloneApp, AnalysesAFileAgainAsItIsNowWhenItWasWrittenAnew)
{
    const TemporaryFolder session ("velmora-app-test");
    const VirtualDisplay display (session.get().getChildFile ("xvfb.log"));
    ASSERT_FALSE (display.name().empty());
    const JackServer jack (session.get().getChildFile ("jackd.log"));
    ASSERT_FALSE (jack.name().empty());
    constexpr int analyseItem = 2, playItem = 3;
    const auto file = session.get().getChildFile ("mix.wav");
    writeSoundFile (file, SF_FORMAT_WAV | SF_FORMAT_PCM_24, sine (997.0, -30.0, 4.0, 1), 48000.0);

    AppProcess app (session.get(), display.name(), jack.name(), { file.getFullPathName().toStdString() });
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return (bool)r["analysed"] && r["jackClient"].toString().isNotEmpty(); }))
        << juce::JSON::toString (app.readings()) << app.log();

    // Exported again under the same name: stereo, another rate, half as long, louder.
    writeSoundFile (file, SF_FORMAT_WAV | SF_FORMAT_PCM_24, sine (997.0, -20.0, 2.0, 2, 44100.0), 44100.0);
    const auto [measured, toolSays] = measureWithTheTool (file, session.get());
    ASSERT_TRUE (measured.isObject()) << toolSays;
    ASSERT_TRUE (chooseFromFileMenu (app, display.name(), analyseItem));
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return (bool)r["analysed"] && std::abs ((double)r["positionSeconds"] - 2.0) < 0.001; }))
        << juce::JSON::toString (app.readings());
    auto now = app.readings();
    EXPECT_TRUE (now["status"].toString().startsWith ("mix.wav, 44.1 kHz stereo")) << now["status"].toString();
    EXPECT_NEAR ((double)now["integratedLufs"], (double)measured["integratedLufs"], 0.002);

    // Played in real time: the player reads the new file's two channels.
    ASSERT_TRUE (chooseFromFileMenu (app, display.name(), playItem));
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return r["transport"].toString() == "paused" && std::abs ((double)r["positionSeconds"] - 2.0) < 0.001; }))
        << juce::JSON::toString (app.readings()) << app.log();
    EXPECT_NEAR ((double)app.readings()["integratedLufs"], (double)measured["integratedLufs"], 0.05);

    // Written anew as surround, which the app does not play: refused as when it is opened, back to live input.
    writeSoundFile (file, SF_FORMAT_WAV | SF_FORMAT_PCM_24, sine (997.0, -20.0, 1.0, 6, 96000.0), 96000.0);
    ASSERT_TRUE (chooseFromFileMenu (app, display.name(), analyseItem));
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return r["file"].toString().isEmpty(); }))
        << juce::JSON::toString (app.readings());
    now = app.readings();
    EXPECT_TRUE (now["status"].toString().startsWith ("cannot play " + quoted (file.getFullPathName()) + ": it has 6 channels")) << now["status"].toString();

    ASSERT_TRUE (sendCloseRequest (display.name(), app.windowId()));
    EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
}

TEST (StandaloneApp, KeepsAsideConfigFilesItCannotUseAndSaysSoUntilClickedAway)
{
    const TemporaryFolder session ("velmora-app-test");
    const VirtualDisplay display (session.get().getChildFile ("xvfb.log"));
    ASSERT_FALSE (display.name().empty());
    // A line break in the user's folder stays escaped in each message, so every message stays one line.
    const auto home = session.get().getChildFile ("home\nof a user");
    const auto folder = home.getChildFile ("config/Velmora");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("arrangement.xml").replaceWithText ("not an arrangement"));
    ASSERT_TRUE (folder.getChildFile ("arrangement.unreadable.xml").replaceWithText ("kept aside last time"));
    ASSERT_TRUE (folder.getChildFile ("standalone.xml").replaceWithText ("<VelmoraApp window="));

    // A file named on the command line that is not there gives a newer problem at once.
    AppProcess app (home, display.name(), {}, { home.getChildFile ("missing.wav").getFullPathName().toStdString() });
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return noticesOf (r).size() == 3; }))
        << juce::JSON::toString (app.readings()) << app.log();
    const auto notices = noticesOf (app.readings());
    EXPECT_TRUE (notices[0].startsWith ("cannot read")) << notices[0];
    const auto keptArrangement = quoted (folder.getChildFile ("arrangement.xml").getFullPathName()) + " (it is not an arrangement); started with the default arrangement and kept the file as \"arrangement.unreadable-2.xml\"";
    const auto keptSettings = quoted (folder.getChildFile ("standalone.xml").getFullPathName()) + " (it is not the app's settings); started with the default settings and kept the file as \"standalone.unreadable.xml\"";
    EXPECT_EQ (notices[1], "could not use " + keptArrangement);
    EXPECT_EQ (notices[2], "could not use " + keptSettings);
    EXPECT_TRUE (app.log().contains ("velmora: could not use " + keptArrangement + "\n")) << app.log();
    EXPECT_TRUE (app.log().contains ("velmora: could not use " + keptSettings + "\n")) << app.log();
    EXPECT_EQ (folder.getChildFile ("arrangement.unreadable.xml").loadFileAsString(), "kept aside last time");
    EXPECT_EQ (folder.getChildFile ("arrangement.unreadable-2.xml").loadFileAsString(), "not an arrangement");
    EXPECT_EQ (folder.getChildFile ("standalone.unreadable.xml").loadFileAsString(), "<VelmoraApp window=");

    // Saves come and go; the problems stay until the user clicks them away, the newest first.
    const auto ticksAtStart = (int)app.readings()["ticks"];
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [&] (const juce::var& r)
        { return (int)r["ticks"] >= ticksAtStart + 2 * ticksPerSave && folder.getChildFile ("standalone.xml").existsAsFile(); }));
    EXPECT_EQ (noticesOf (app.readings()), notices);
    EXPECT_NE (juce::parseXML (folder.getChildFile ("standalone.xml")), nullptr) << "written anew beside the one kept aside";
    for (int left = 2; left >= 0; --left)
    {
        ASSERT_TRUE (clickStatus (app, display.name()));
        ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [left] (const juce::var& r)
            { return noticesOf (r).size() == left; }))
            << juce::JSON::toString (app.readings());
        const auto status = app.readings()["status"].toString();
        if (left > 0)
        {
            EXPECT_EQ (status, notices[3 - left] + " (click to dismiss)");
        }
        else
        {
            EXPECT_FALSE (status.contains ("could not use")) << status;
        }
    }
    ASSERT_TRUE (sendCloseRequest (display.name(), app.windowId()));
    EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
}

TEST (StandaloneApp, LeavesAReadOnlyConfigFileAsItIsAndSaysOnceWhatItCannotSave)
{
    const TemporaryFolder session ("velmora-app-test");
    const VirtualDisplay display (session.get().getChildFile ("xvfb.log"));
    ASSERT_FALSE (display.name().empty());
    const auto folder = session.get().getChildFile ("config/Velmora");
    ASSERT_TRUE (folder.createDirectory());
    const auto arrangementFile = folder.getChildFile ("arrangement.xml");
    const auto text = makeDefaultState().createXml()->toString();
    ASSERT_TRUE (arrangementFile.replaceWithText (text));
    // Root may write any file: the app runs as a user who may not.
    const auto user = unprivilegedUser();
    giveTo (session.get(), user);
    ASSERT_TRUE (arrangementFile.setReadOnly (true));

    AppProcess app (session.get(), display.name(), {}, {}, &user);
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return r["windowId"].toString().isNotEmpty(); }))
        << app.log();
    ASSERT_TRUE (moveAndResizeWindow (display.name(), app.windowId(), 30, 40, 1000, 500));
    const auto refusal = "cannot write " + quoted (arrangementFile.getFullPathName()) + ": permission denied (changes are not saved)";
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [&] (const juce::var& r)
        { return noticesOf (r).contains (refusal); }))
        << juce::JSON::toString (app.readings());
    ASSERT_TRUE (clickStatus (app, display.name()));
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [] (const juce::var& r)
        { return noticesOf (r).isEmpty(); }))
        << juce::JSON::toString (app.readings());
    // Said once: later saves fail the same way without saying it again.
    const auto ticksThen = (int)app.readings()["ticks"];
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, [&] (const juce::var& r)
        { return (int)r["ticks"] >= ticksThen + 2 * ticksPerSave; }));
    EXPECT_TRUE (noticesOf (app.readings()).isEmpty()) << juce::JSON::toString (app.readings());
    EXPECT_EQ (arrangementFile.loadFileAsString(), text);
    struct stat status;
    ASSERT_EQ (::stat (arrangementFile.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0444u) << "still read-only";

    // A change that cannot be saved at quit (the folder is read-only now) is said on stderr, the window gone.
    ASSERT_TRUE (folder.setReadOnly (true));
    ASSERT_TRUE (moveAndResizeWindow (display.name(), app.windowId(), 30, 40, 900, 450));
    ASSERT_TRUE (app.waitForReadings (timeoutSeconds, windowAt (30, 40, 900, 450)));
    ASSERT_TRUE (sendCloseRequest (display.name(), app.windowId()));
    EXPECT_EQ (app.process().waitForExit (timeoutSeconds), 0) << app.log();
    folder.setReadOnly (false);
    EXPECT_TRUE (app.log().contains ("velmora: cannot write " + quoted (folder.getChildFile ("standalone.xml").getFullPathName()) + ": permission denied"))
        << app.log();
    EXPECT_TRUE (app.log().contains ("velmora: " + refusal + "\n")) << app.log();
    EXPECT_EQ (arrangementFile.loadFileAsString(), text);

    // An arrangement it cannot use, in a folder where it cannot be kept aside, is left as it is.
    ASSERT_TRUE (arrangementFile.setReadOnly (false) && arrangementFile.replaceWithText ("not an arrangement"));
    ASSERT_TRUE (folder.setReadOnly (true));
    const auto logBefore = app.log().length(); // the sessions share one log
    {
        AppProcess again (session.get(), display.name(), {}, {}, &user);
        const auto leftAsItIs = "could not use " + quoted (arrangementFile.getFullPathName())
            + " (it is not an arrangement); started with the default arrangement; the file cannot be kept aside (permission denied), so it is left as it is and nothing is saved over it";
        ASSERT_TRUE (again.waitForReadings (timeoutSeconds, [&] (const juce::var& r)
            { return noticesOf (r).contains (leftAsItIs); }))
            << juce::JSON::toString (again.readings());
        ASSERT_TRUE (moveAndResizeWindow (display.name(), again.windowId(), 30, 40, 1000, 500));
        ASSERT_TRUE (again.waitForReadings (timeoutSeconds, windowAt (30, 40, 1000, 500)));
        ASSERT_TRUE (sendCloseRequest (display.name(), again.windowId()));
        EXPECT_EQ (again.process().waitForExit (timeoutSeconds), 0) << again.log();
        const auto said = again.log().substring (logBefore);
        EXPECT_TRUE (said.contains ("velmora: " + leftAsItIs + "\n")) << said;
        EXPECT_FALSE (said.contains ("cannot write " + quoted (arrangementFile.getFullPathName()))) << "nothing was tried: " << said;
    }
    folder.setReadOnly (false);
    EXPECT_EQ (arrangementFile.loadFileAsString(), "not an arrangement");
}
} // namespace velmora
