// What the plug-in costs a host in CPU, measured as a host runs it: the built bundle loaded through the framework's
// VST3 hosting, its view in a top-level window serviced by the host's own message loop (so the plug-in's 60 Hz timer
// and the window's repaints run as they do in a real host), and audio in real-time blocks on a thread of its own.
// Each case runs beside two floors: the host's, the same window at the same size holding a component that fills
// itself with one colour at 60 Hz, fed by the same audio thread that then skips the plug-in; and the plug-in's own,
// its window at the same size with no panels, which repaints nothing: what the framework's plug-in window, its
// message loop and its timers cost before anything is drawn. The figure is the user and system time of every thread of this
// process per wall second, in percent of one core; the X server's work is outside it. Beside it stands the frame
// rate that reached the window, since a view that cannot keep up costs less CPU by showing fewer frames.
#include "XWindowTools.h"

#include "processor/PanelCatalogue.h"
#include "processor/StateTree.h"

#include "audiofile/DemoProgramme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

namespace velmora::bench
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int closingMs = 200; // between closing a run's window and deleting its plug-in

    /** One window the benchmark measures: an arrangement at a size. */
    struct Case
    {
        juce::String name;
        juce::ValueTree state;
    };

    juce::ValueTree sized (const juce::ValueTree& state, int width, int height)
    {
        auto copy = state.createCopy(); // trees are shared, and one arrangement may serve several sizes
        copy.setProperty (ids::width, width, nullptr);
        copy.setProperty (ids::height, height, nullptr);
        return copy;
    }

    /** The default layout at its own size and at twice it, and twelve panels of every type at the largest size. */
    std::vector<Case> cases()
    {
        auto twelve = makeDefaultState();
        twelve.removeAllChildren (nullptr);
        for (int i = 0; i < maxPanels; ++i)
            twelve.appendChild (makePanelNode (i % numPanelTypes, 1.0), nullptr);
        return { { "default", sized (makeDefaultState(), 1280, 260) },
            { "default", sized (makeDefaultState(), 2560, 520) },
            { "twelve panels", sized (twelve, 3200, 1600) } };
    }

    /** CPU seconds (user and system) that every thread of this process has used so far. */
    double processCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t)
        { return (double)t.tv_sec + (double)t.tv_usec * 1.0e-6; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    /** CPU seconds the calling thread has used so far. */
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double)t.tv_sec + (double)t.tv_nsec * 1.0e-9;
    }

    /** Gives the instance an arrangement as a host restores a project: the framework's VST3 hosting keeps the
        component's stream as base64 text in the "IComponent" element of its own blob. False when the blob has no
        such element. */
    bool restoreArrangement (juce::AudioPluginInstance& instance, const juce::ValueTree& state)
    {
        juce::MemoryBlock chunk, hostState;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), chunk);
        instance.getStateInformation (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return false;
        component->deleteAllTextElements();
        component->addTextElement (chunk.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*xml, hostState);
        instance.setStateInformation (hostState.getData(), (int)hostState.getSize());
        return true;
    }

    /** The host's own least cost for a window: one colour filled over the whole window on every 60 Hz frame. */
    class FloorView final : public juce::Component, private juce::Timer
    {
    public:
        FloorView (int width, int height)
        {
            setOpaque (true);
            setSize (width, height);
            startTimerHz (60);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1b1e22)); }

    private:
        void timerCallback() override { repaint(); }
    };

    /** A top-level window holding one view and following its size, as a host's plug-in window does. */
    class HostWindow final : public juce::Component
    {
    public:
        explicit HostWindow (std::unique_ptr<juce::Component> viewToShow)
            : view (std::move (viewToShow))
        {
            addAndMakeVisible (*view);
            setSize (view->getWidth(), view->getHeight());
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            setVisible (true);
        }

        ~HostWindow() override { removeChildComponent (view.get()); }

        void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }

        /** The view's size in logical pixels. */
        juce::Rectangle<int> viewSize() const { return view->getLocalBounds(); }

    private:
        std::unique_ptr<juce::Component> view;
    };

    /** A host's audio thread: real-time blocks of the programme, paced to the wall clock, through the plug-in, or
        through nothing for the floor. */
    class AudioFeed
    {
    public:
        AudioFeed (const juce::AudioBuffer<float>& programmeToPlay, juce::AudioProcessor* pluginToFeed)
            : programme (programmeToPlay)
            , plugin (pluginToFeed)
        {
            const auto channels = plugin != nullptr ? std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()) : 2;
            block.setSize (std::max (2, channels), blockSize);
            thread = std::thread ([this]
                { run(); });
        }

        ~AudioFeed()
        {
            running.store (false);
            thread.join();
        }

        /** CPU seconds the audio thread has used, as of its last block. */
        double cpuSeconds() const { return usedCpuSeconds.load(); }

    private:
        void run()
        {
            const auto blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
            auto due = std::chrono::steady_clock::now();
            int position = 0;
            while (running.load())
            {
                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom (channel, 0, programme, channel, position, blockSize);
                position = position + 2 * blockSize <= programme.getNumSamples() ? position + blockSize : 0;
                if (plugin != nullptr)
                    plugin->processBlock (block, midi);
                usedCpuSeconds.store (threadCpuSeconds());

                // Paced on a schedule rather than by sleeping a block after each, so time spent processing does
                // not slow the stream; a stall restarts the schedule instead of bursting to catch up.
                due += blockDuration;
                const auto now = std::chrono::steady_clock::now();
                if (now > due + blockDuration)
                    due = now;
                std::this_thread::sleep_until (due);
            }
        }

        const juce::AudioBuffer<float>& programme;
        juce::AudioProcessor* plugin;
        juce::AudioBuffer<float> block;
        juce::MidiBuffer midi;
        std::atomic<bool> running { true };
        std::atomic<double> usedCpuSeconds { 0.0 };
        std::thread thread;
    };

    /** What one run shows: the host's floor, the plug-in with no panels, or the plug-in with the case's panels. */
    enum class Shown
    {
        hostFloor,
        noPanels,
        panels
    };

    /** How the run is labelled in the per-run lines. */
    const char* nameOf (Shown shown)
    {
        switch (shown)
        {
        case Shown::hostFloor:
            return "floor";
        case Shown::noPanels:
            return "no panels";
        case Shown::panels:
            break;
        }
        return "plug-in";
    }

    /** An instance of the bundle's plug-in, or null with error set. */
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, juce::String& error)
    {
        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        formats.getFormat (0)->findAllTypesForFile (types, bundle.getFullPathName());
        if (types.isEmpty())
        {
            error = "no plug-in found in " + bundle.getFullPathName();
            return nullptr;
        }
        return formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
    }

    /** One measured window with audio running; error says why it could not be set up. */
    class Run
    {
    public:
        Run (const Case& c, const juce::File& bundle, const juce::AudioBuffer<float>& programme, Shown shown)
        {
            const auto width = (int)c.state[ids::width], height = (int)c.state[ids::height];
            if (shown == Shown::hostFloor)
            {
                window = std::make_unique<HostWindow> (std::make_unique<FloorView> (width, height));
                startCounting();
                feed = std::make_unique<AudioFeed> (programme, nullptr);
                return;
            }

            plugin = loadPlugin (bundle, error);
            if (plugin == nullptr)
                return;
            auto state = c.state.createCopy();
            if (shown == Shown::noPanels)
                state.removeAllChildren (nullptr);
            if (! restoreArrangement (*plugin, state))
            {
                error = "the host's state blob has no component stream";
                return;
            }
            plugin->prepareToPlay (sampleRate, blockSize);

            std::unique_ptr<juce::Component> view (plugin->createEditorIfNeeded());
            if (view == nullptr)
            {
                error = "the plug-in has no editor";
                return;
            }
            window = std::make_unique<HostWindow> (std::move (view));
            // A view that ignored the restored size would be measured under the wrong label.
            if (window->viewSize() != juce::Rectangle<int> (width, height))
                error = "the view opened at " + juce::String (window->viewSize().getWidth()) + "x" + juce::String (window->viewSize().getHeight());
            startCounting();
            feed = std::make_unique<AudioFeed> (programme, plugin.get());
        }

        ~Run()
        {
            closeView();
            if (plugin != nullptr)
                plugin->releaseResources();
        }

        /** Stops the audio and closes the window; the plug-in stays until the run is deleted. The audio thread
            stops before the plug-in goes, and the view closes before its processor. */
        void closeView()
        {
            feed.reset();
            frameCounter.reset();
            window.reset();
        }

        /** Frames that have reached the window so far. */
        int frames() const { return frameCounter != nullptr ? frameCounter->frames() : 0; }

        /** CPU seconds the run's audio thread has used so far. */
        double audioCpuSeconds() const { return feed != nullptr ? feed->cpuSeconds() : 0.0; }

        juce::String error;

    private:
        void startCounting()
        {
            if (auto* peer = window->getPeer())
                frameCounter = std::make_unique<WindowFrameCounter> (peer->getNativeHandle());
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<HostWindow> window;
        std::unique_ptr<WindowFrameCounter> frameCounter;
        std::unique_ptr<AudioFeed> feed;
    };

    /** Runs every case as the host's floor, as the plug-in with no panels and as the plug-in with its panels, one
        after the other on the message loop, then prints the table and ends the loop. */
    class Session final : private juce::Timer
    {
    public:
        /** Runs every case, or only the one at onlyCase (0-based) when that is not negative. */
        Session (juce::File bundleToLoad, double warmUpSeconds, double measureSeconds, int onlyCase)
            : bundle (std::move (bundleToLoad))
            , warmUpMs (juce::roundToInt (warmUpSeconds * 1000.0))
            , measureMs (juce::roundToInt (measureSeconds * 1000.0))
            , programme (makeDemoProgramme (sampleRate))
            , allCases (selectCases (onlyCase))
        {
            startNextRun();
        }

        /** True when a run could not be set up. */
        bool failed = false;

    private:
        /** CPU in % of one core and the frames that reached the window per second, over one run. */
        struct Measurement
        {
            double percent = 0.0, fps = 0.0;

            /** CPU milliseconds per frame shown: comparable between runs that kept up to different degrees. */
            double msPerFrame() const { return fps > 0.0 ? 10.0 * percent / fps : 0.0; }
        };

        struct Result
        {
            Measurement plugin, noPanels, floor;

            Measurement& of (Shown shown) { return shown == Shown::hostFloor ? floor : shown == Shown::noPanels ? noPanels
                                                                                                                : plugin; }
        };

        // The floors run just before their plug-in case, so all three see the same load from the rest of the machine.
        static constexpr int runsPerCase = 3;
        Shown currentShown() const { return (Shown)(runIndex % runsPerCase); }
        size_t currentCaseIndex() const { return (size_t)(runIndex / runsPerCase); }
        const Case& currentCase() const { return allCases[currentCaseIndex()]; }

        void startNextRun()
        {
            if (runIndex == (int)allCases.size() * runsPerCase)
            {
                printTable();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }
            run = std::make_unique<Run> (currentCase(), bundle, programme, currentShown());
            if (run->error.isNotEmpty())
            {
                std::fprintf (stderr, "%s: %s\n", currentCase().name.toRawUTF8(), run->error.toRawUTF8());
                failed = true;
                run.reset();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }
            measuring = false;
            startTimer (warmUpMs);
        }

        void timerCallback() override
        {
            if (closing)
            {
                stopTimer();
                closing = false;
                run.reset();
                ++runIndex;
                startNextRun();
                return;
            }
            if (! measuring)
            {
                measuring = true;
                startCpuSeconds = processCpuSeconds();
                startAudioCpuSeconds = run->audioCpuSeconds();
                startFrames = run->frames();
                startWall = std::chrono::steady_clock::now();
                startTimer (measureMs);
                return;
            }
            stopTimer();
            const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - startWall;
            const auto percent = 100.0 * (processCpuSeconds() - startCpuSeconds) / wall.count();
            const auto audioPercent = 100.0 * (run->audioCpuSeconds() - startAudioCpuSeconds) / wall.count();
            const auto fps = (run->frames() - startFrames) / wall.count();
            auto& result = results[currentCaseIndex()];
            result.of (currentShown()) = { percent, fps };
            std::fprintf (stderr, "%s %s %s: %.1f %% at %.1f fps (audio thread %.1f %%)\n", currentCase().name.toRawUTF8(), sizeText (currentCase()).toRawUTF8(),
                nameOf (currentShown()), percent, fps, audioPercent);

            // JUCE's VST3 host shares one run loop among its plug-ins, and the callback it registers for the
            // view's events holds that loop by a plain pointer: deleting the last plug-in in the same pass of the
            // message loop as the view's closing let a callback already due run on the deleted loop (a crash now
            // and then). So the view closes first, which takes its callback away, and the plug-in goes a pass later.
            run->closeView();
            closing = true;
            startTimer (closingMs);
        }

        static juce::String sizeText (const Case& c)
        {
            return c.state[ids::width].toString() + "x" + c.state[ids::height].toString();
        }

        void printTable() const
        {
            const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
            const auto refreshHz = display != nullptr ? display->verticalFrequencyHz.value_or (0.0) : 0.0;
            std::printf ("Whole-process CPU in %% of one core over %.1f s after %.1f s of warm-up; display scale %.2f, "
                         "refresh %.0f Hz (0: unknown, windows then repaint at up to 100 Hz)\n",
                measureMs / 1000.0,
                warmUpMs / 1000.0,
                display != nullptr ? display->scale : 1.0,
                refreshHz);
            std::printf ("fps: frames that reached the window a second; ms/frame: CPU per frame shown; floor: the host's window filled\n"
                         "with one colour; no panels: the plug-in's window without panels, which repaints nothing; meters: plug-in less no\n"
                         "panels, the meters' ticks and paints and the window's cost of showing their frames; ratio: plug-in / floor\n");
            std::printf ("%-14s %-10s %10s %5s %9s %8s %5s %11s %8s %8s\n", "case", "size", "plug-in %", "fps", "ms/frame", "floor %", "fps", "no panels %", "meters", "ratio");
            for (size_t i = 0; i < allCases.size(); ++i)
            {
                const auto& r = results[i];
                std::printf ("%-14s %-10s %10.1f %5.1f %9.2f %8.1f %5.1f %11.1f %8.1f %8.2f\n",
                    allCases[i].name.toRawUTF8(),
                    sizeText (allCases[i]).toRawUTF8(),
                    r.plugin.percent,
                    r.plugin.fps,
                    r.plugin.msPerFrame(),
                    r.floor.percent,
                    r.floor.fps,
                    r.noPanels.percent,
                    r.plugin.percent - r.noPanels.percent,
                    r.floor.percent > 0.0 ? r.plugin.percent / r.floor.percent : 0.0);
            }
        }

        const juce::File bundle;
        const int warmUpMs, measureMs;
        const juce::AudioBuffer<float> programme;
        static std::vector<Case> selectCases (int onlyCase)
        {
            auto all = cases();
            if (onlyCase < 0)
                return all;
            return { all[(size_t)juce::jmin (onlyCase, (int)all.size() - 1)] };
        }

        const std::vector<Case> allCases;
        std::vector<Result> results = std::vector<Result> (allCases.size());
        std::unique_ptr<Run> run;
        int runIndex = 0;
        bool measuring = false;
        bool closing = false;
        double startCpuSeconds = 0.0, startAudioCpuSeconds = 0.0;
        int startFrames = 0;
        std::chrono::steady_clock::time_point startWall;
    };
} // namespace
} // namespace velmora::bench

int main (int argc, char* argv[])
{
    const juce::ArgumentList args (argc, argv);
    if (args.containsOption ("--help|-h"))
    {
        std::printf ("usage: VelmoraHostedBench [--bundle=PATH.vst3] [--seconds=S] [--warmup=S] [--case=N]\n"
                     "--case runs only the Nth case (0: default 1280x260, 1: default 2560x520, 2: twelve panels 3200x1600).\n"
                     "Run under a display large enough for 3200x1600, e.g. xvfb-run -a -s \"-screen 0 3840x2160x24\".\n");
        return 0;
    }
    auto onlyCase = -1;
    if (args.containsOption ("--case"))
    {
        const auto value = args.getValueForOption ("--case").trim();
        const auto numberOfCases = (int)velmora::bench::cases().size();
        if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 2 || value.getIntValue() >= numberOfCases)
        {
            std::fprintf (stderr, "--case takes a number from 0 to %d, written --case=N\n", numberOfCases - 1);
            return 2;
        }
        onlyCase = value.getIntValue();
    }
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "no X display: run under xvfb-run -a -s \"-screen 0 3840x2160x24\"\n");
        return 1;
    }

    const auto optionOr = [&args] (const char* option, const juce::String& fallback)
    {
        const auto value = args.getValueForOption (option);
        return value.isNotEmpty() ? value : fallback;
    };
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (optionOr ("--bundle", VELMORA_VST3_PATH));
    const auto measureSeconds = juce::jmax (0.5, optionOr ("--seconds", "10").getDoubleValue());
    const auto warmUpSeconds = juce::jmax (0.0, optionOr ("--warmup", "2").getDoubleValue());
    if (! bundle.exists())
    {
        std::fprintf (stderr, "no bundle at %s\n", bundle.getFullPathName().toRawUTF8());
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    velmora::bench::ignoreXErrorsAsHostsDo();
    // Xvfb starts the pointer at the screen's centre, inside the largest window, where it would hover over a panel.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
    velmora::bench::Session session (bundle, warmUpSeconds, measureSeconds, onlyCase);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return session.failed ? 1 : 0;
}
