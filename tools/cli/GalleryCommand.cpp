#include "CommandLine.h"
#include "audiofile/OutputFile.h"

#include "theme/Fonts.h"
#include "theme/LookAndFeel.h"
#include "theme/Palettes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::cli
{
namespace
{
    constexpr float renderScale = 2.0f; // twice the logical size, so edges and text can be reviewed closely
    constexpr int marginPx = 16;

    bool writePng (const juce::Image& image, const juce::String& path, juce::String& error)
    {
        juce::MemoryOutputStream encoded;
        juce::PNGImageFormat().writeImageToStream (image, encoded);
        OutputFile out;
        if (! out.open (path, error))
            return false;
        out.write (encoded.getData(), encoded.getDataSize());
        return out.commit (error);
    }

    juce::String slug (const char* name)
    {
        return juce::String (name).toLowerCase().replaceCharacter (' ', '-').retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789-");
    }

    void drawCaption (juce::Graphics& g, const juce::String& text, int x, int y)
    {
        g.setColour (theme::textSecondary);
        g.setFont (theme::labelFont (9.5f));
        g.drawText (text.toUpperCase(), x, y, 700, 12, juce::Justification::centredLeft, false);
    }

    juce::Image renderPalette (int index)
    {
        constexpr int widthPx = 560;
        constexpr int heightPx = 234;
        constexpr int stripWidthPx = widthPx - 2 * marginPx;
        const auto& palette = theme::getPalette (index);

        juce::Image image (juce::Image::ARGB, (int)(widthPx * renderScale), (int)(heightPx * renderScale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (renderScale));
        g.fillAll (theme::windowBackground);

        g.setColour (theme::textPrimary);
        g.setFont (theme::displayFont (16.0f, true));
        g.drawText (juce::String (index) + "  " + palette.name, marginPx, 10, stripWidthPx, 22, juce::Justification::centredLeft, false);

        // The swatch is made at the physical size it occupies, as the editor does for its own scale.
        drawCaption (g, "Swatch, button and menu sizes", marginPx, 40);
        const auto drawSwatch = [&] (int x, int y, int w, int h)
        {
            const auto swatch = theme::makePaletteSwatch (palette, (int)((float)w * renderScale), (int)((float)h * renderScale));
            g.drawImage (swatch, juce::Rectangle<int> (x, y, w, h).toFloat());
        };
        drawSwatch (marginPx, 56, 240, 48);
        drawSwatch (marginPx + 256, 56, 72, 16);
        drawSwatch (marginPx + 256, 80, 64, 16);

        drawCaption (g, "Ramp from 0 to 1", marginPx, 114);
        const auto stripTop = 130.0f;
        const auto stripHeight = 28.0f;
        const auto columns = (int)((float)stripWidthPx * renderScale);
        for (int i = 0; i < columns; ++i)
        {
            g.setColour (theme::rampColourAt (palette, (float)i / (float)(columns - 1)));
            g.fillRect (juce::Rectangle<float> ((float)marginPx + (float)i / renderScale, stripTop, 1.0f / renderScale, stripHeight));
        }
        g.setFont (theme::numberFont (9.5f));
        g.setColour (theme::textSecondary);
        for (int stop = 0; stop <= 4; ++stop)
        {
            const auto x = marginPx + stop * stripWidthPx / 4;
            g.fillRect (x, (int)(stripTop + stripHeight), 1, 4);
            g.drawText (juce::String (stop * 0.25, 2), x - 20, (int)(stripTop + stripHeight) + 4, 40, 12, juce::Justification::centred, false);
        }

        drawCaption (g, "Accents, highlight, panel base", marginPx, 180);
        const std::pair<const char*, juce::Colour> chips[] = {
            { "accent1", palette.accent1 }, { "accent2", palette.accent2 }, { "accent3", palette.accent3 }, { "highlight", palette.highlight }, { "panelBase", palette.panelBase }
        };
        constexpr int chipWidthPx = 96;
        int x = marginPx;
        for (const auto& [name, colour] : chips)
        {
            const juce::Rectangle<float> chip ((float)x, 196.0f, 20.0f, 20.0f);
            g.setColour (colour);
            g.fillRoundedRectangle (chip, 4.0f);
            g.setColour (theme::outline);
            g.drawRoundedRectangle (chip, 4.0f, 1.0f);
            g.setColour (theme::textPrimary);
            g.setFont (theme::uiFont (11.0f));
            g.drawText (name, x + 26, 194, chipWidthPx - 26, 12, juce::Justification::centredLeft, false);
            g.setColour (theme::textSecondary);
            g.setFont (theme::numberFont (9.5f));
            g.drawText (colour.toDisplayString (false), x + 26, 206, chipWidthPx - 26, 12, juce::Justification::centredLeft, false);
            x += chipWidthPx + 8;
        }
        return image;
    }

    // A component that paints with a callback, for look-and-feel drawing that has no ready-made component.
    class Painter : public juce::Component
    {
    public:
        explicit Painter (std::function<void (juce::Graphics&, juce::Component&)> paintFunction)
            : function (std::move (paintFunction))
        {
        }

        void paint (juce::Graphics& g) override { function (g, *this); }

    private:
        std::function<void (juce::Graphics&, juce::Component&)> function;
    };

    class ControlsSheet : public juce::Component
    {
    public:
        ControlsSheet()
        {
            setSize (720, 500);

            addButton ("Plain", false, false, {}, { 16, 32, 96, 28 });
            addButton ("Toggled", true, false, {}, { 120, 32, 96, 28 });
            addButton ("Primary", false, true, {}, { 224, 32, 96, 28 });
            addButton ("Tinted on", true, false, juce::Colour (0xff4cc9f0), { 328, 32, 96, 28 });
            addButton ("Disabled", false, false, {}, { 432, 32, 96, 28 }).setEnabled (false);
            addToggle ("Lamp on", true, { 540, 22, 100, 28 });
            addToggle ("Lamp off", false, { 540, 48, 100, 28 });

            addKnob (0.7, { 16, 96, 96, 118 });
            addKnob (0.4, { 124, 96, 64, 86 });
            addKnob (0.55, { 200, 96, 44, 66 });
            addKnob (0.6, { 256, 96, 34, 34 }).setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            addKnob (0.6, { 302, 96, 33, 33 }).setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            addKnob (0.6, { 346, 96, 24, 24 }).setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

            addKnob (0.25, { 16, 252, 72, 94 }).getProperties().set ("bipolar", true);
            addKnob (0.5, { 100, 252, 72, 94 }).getProperties().set ("bipolar", true);
            addKnob (0.8, { 184, 252, 72, 94 }).getProperties().set ("bipolar", true);
            addKnob (0.6, { 268, 252, 72, 94 }).getProperties().set ("dim", true);
            addKnob (0.6, { 352, 252, 72, 94 }).getProperties().set ("tint", (juce::int64)juce::Colour (0xff19c39a).getARGB());

            auto& combo = add<juce::ComboBox>();
            combo.addItemList ({ "Short-term", "Momentary", "Integrated" }, 1);
            combo.setSelectedId (1, juce::dontSendNotification);
            combo.setBounds (460, 112, 150, 26);

            auto& lcd = add<juce::Label>();
            lcd.setText ("-14.2 LUFS", juce::dontSendNotification);
            lcd.setFont (theme::numberFont (13.0f));
            lcd.setJustificationType (juce::Justification::centred);
            lcd.getProperties().set ("lcd", true);
            lcd.setBounds (460, 168, 150, 26);

            auto& plain = add<juce::Label>();
            plain.setText ("Plain label", juce::dontSendNotification);
            plain.setBounds (460, 204, 150, 22);

            const juce::String tip = "Short-term loudness over the last three seconds; click the panel to reset the measurement.";
            const auto tipBounds = lookAndFeel.getTooltipBounds (tip, { 16, 370 }, getLocalBounds());
            add<Painter> ([this, tip] (juce::Graphics& g, juce::Component& c)
                { lookAndFeel.drawTooltip (g, tip, c.getWidth(), c.getHeight()); })
                .setBounds (tipBounds);

            auto& vertical = add<juce::ScrollBar> (true);
            vertical.setAutoHide (false);
            vertical.setRangeLimits (0.0, 100.0);
            vertical.setCurrentRange (20.0, 30.0);
            vertical.setBounds (470, 252, 12, 120);

            auto& horizontal = add<juce::ScrollBar> (false);
            horizontal.setAutoHide (false);
            horizontal.setRangeLimits (0.0, 100.0);
            horizontal.setCurrentRange (40.0, 25.0);
            horizontal.setBounds (496, 252, 140, 12);

            add<Painter> ([this, &horizontal] (juce::Graphics& g, juce::Component& c)
                { lookAndFeel.drawScrollbar (g, horizontal, 0, 0, c.getWidth(), c.getHeight(), false, 40, 50, true, false); })
                .setBounds (496, 276, 140, 12);

            resizerTarget.setSize (getWidth(), getHeight());
            add<juce::ResizableCornerComponent> (&resizerTarget, nullptr).setBounds (getWidth() - 16, getHeight() - 16, 16, 16);
            add<Painter> ([this] (juce::Graphics& g, juce::Component& c)
                { lookAndFeel.drawCornerResizer (g, c.getWidth(), c.getHeight(), true, false); })
                .setBounds (getWidth() - 44, getHeight() - 16, 16, 16);

            // Installed last: sliders and combo boxes build their text boxes when the look and feel changes.
            setLookAndFeel (&lookAndFeel);
        }

        ~ControlsSheet() override
        {
            children.clear();
            setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (theme::windowBackground);
            drawCaption (g, "Text buttons: plain, toggled, primary, tinted and on, disabled; toggle buttons", 16, 12);
            drawCaption (g, "Rotary sliders: 96, 64, 44 with text boxes; 34, 33 and 24 without", 16, 78);
            drawCaption (g, "Combo box", 460, 96);
            drawCaption (g, "Lcd label and plain label", 460, 152);
            drawCaption (g, "Bipolar at 0.25, 0.5 and 0.8; dim; tinted", 16, 234);
            drawCaption (g, "Scrollbars (the lower one hovered)", 470, 234);
            drawCaption (g, "Tooltip", 16, 370);
            drawCaption (g, "Corner resizer: hovered, normal", getWidth() - 220, getHeight() - 14);
        }

    private:
        template <typename ComponentType, typename... Args>
        ComponentType& add (Args&&... args)
        {
            auto component = std::make_unique<ComponentType> (std::forward<Args> (args)...);
            auto& reference = *component;
            addAndMakeVisible (reference);
            children.push_back (std::move (component));
            return reference;
        }

        juce::TextButton& addButton (const juce::String& text, bool on, bool primary, juce::Colour tint, juce::Rectangle<int> bounds)
        {
            auto& button = add<juce::TextButton> (text);
            button.setClickingTogglesState (true);
            button.setToggleState (on, juce::dontSendNotification);
            button.getProperties().set ("primary", primary);
            if (! tint.isTransparent())
                button.getProperties().set ("tint", (juce::int64)tint.getARGB());
            button.setBounds (bounds);
            return button;
        }

        void addToggle (const juce::String& text, bool on, juce::Rectangle<int> bounds)
        {
            auto& toggle = add<juce::ToggleButton> (text);
            toggle.setToggleState (on, juce::dontSendNotification);
            toggle.setBounds (bounds);
        }

        juce::Slider& addKnob (double position, juce::Rectangle<int> bounds)
        {
            auto& slider = add<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
            slider.setRange (-12.0, 12.0, 0.1);
            slider.setTextValueSuffix (" dB");
            slider.setValue (slider.proportionOfLengthToValue (position), juce::dontSendNotification);
            slider.setBounds (bounds);
            return slider;
        }

        theme::LookAndFeel lookAndFeel;
        juce::Component resizerTarget;
        std::vector<std::unique_ptr<juce::Component>> children;
    };
} // namespace

int runGallery (const juce::String& path)
{
    if (path == "-")
        return fail ("gallery writes several pictures, so it needs a folder, not standard output");
    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (directory.existsAsFile())
        return failWrite ("cannot write into " + quoted (path) + ": it is a file, not a folder");
    if (const auto created = directory.createDirectory(); created.failed())
        return failWrite ("cannot create the folder " + quoted (path) + ": " + created.getErrorMessage().substring (0, 1).toLowerCase()
            + created.getErrorMessage().substring (1));

    std::vector<std::pair<juce::String, juce::Image>> images;
    for (int index = 0; index < numPalettes; ++index)
        images.emplace_back ("palette-" + juce::String (index) + "-" + slug (theme::getPalette (index).name) + ".png", renderPalette (index));

    {
        ControlsSheet sheet;
        images.emplace_back ("controls.png", sheet.createComponentSnapshot (sheet.getLocalBounds(), true, renderScale));
    }

    for (const auto& [name, image] : images)
    {
        juce::String error;
        if (! writePng (image, path.trimCharactersAtEnd ("/") + "/" + name, error))
            return failWrite (error);
        printOut (directory.getChildFile (name).getFullPathName() + "\n");
    }
    return 0;
}
} // namespace velmora::cli
