#pragma once

#include "panels/LevelColourTable.h"
#include "panels/Panel.h"
#include "panels/PanelText.h"
#include "render/PixelLayer.h"
#include "render/UpscaledImage.h"

#include <array>
#include <vector>

namespace velmora
{
/**
    The stereo image as a goniometer: every sample pair plotted with mid upwards and side to the right, as glowing
    dots, as dotted lines or as a flower of 72 polar petals, above an optional meter of the smoothed phase
    correlation. Samples are collected in pushSamples, analysed and rendered into a picture in timerTick, and
    paintContent only blits that picture between cached guides. Message thread.
*/
class StereoPanel final : public Panel
{
public:
    /** The most sample pairs kept for plotting per tick; further pairs are measured but not plotted. */
    static constexpr int maxPendingPairs = 32768;
    /** Angular sectors of the flower over the upper half circle; 0 points right, 36 up, 71 left. */
    static constexpr int numPetals = 72;

    /** Built with its initial state; the context must outlive the panel. */
    StereoPanel (PanelContext& context, juce::ValueTree node);

    /** Keeps up to maxPendingPairs pairs for plotting and adds every pair to the correlation and level sums. */
    void pushSamples (const float* left, const float* right, int numSamples) override;
    /** Smooths the correlation and the automatic gain, then updates the active picture. */
    void timerTick (float dtSeconds) override;
    /** Draws the guides, the picture, the labels and the correlation meter. */
    void paintContent (juce::Graphics& g, juce::Rectangle<float> content) override;
    /** Whether the last tick changed the picture, the petals or the correlation meter. */
    bool contentChanged() const override { return changed; }
    /** The plot and the correlation meter; the guides and labels around them never move. */
    void addChangedArea (juce::RectangleList<int>& area) const override;

    /** The smoothed phase correlation, -1..+1; 0 without signal. */
    float getCorrelation() const noexcept { return correlation; }
    /** Whether both channels carry signal, so the correlation means something. */
    bool hasCorrelationSignal() const noexcept { return hasSignal; }
    /** Flower radius per sector, 0..1. */
    const std::array<float, numPetals>& getPetals() const noexcept { return petals; }
    /** The S x S rendering of the dot or line picture; null until the first tick in those modes. */
    const juce::Image& getPicture() const noexcept { return image; }

private:
    bool changed = true;
    bool shownSignal = false;
    float shownCorrelation = 0.0f;
    /** The plot geometry both the tick and the paint use, from the panel's bounds and the Correlation option. */
    struct Geometry
    {
        float contentWidth, contentTop, availableHeight, centreX;
        float plotSize; // at least 8, not truncated
    };
    Geometry geometry() const;

    void updateFlower (float dt, double scale, int half);
    void updateDensity (float dt, bool lines, double scale, int size);
    void depositDots (double scale, int size, int step);
    void depositLines (double scale, int size, int step);
    void deposit (double x, double y, float amount, int size);
    void renderDensity (int size);

    void paintFlower (juce::Graphics& g, const Geometry& geo, float scale);
    void paintPlot (juce::Graphics& g, const Geometry& geo, float scale);
    void paintCorrelation (juce::Graphics& g, juce::Rectangle<float> content);
    static juce::Rectangle<float> correlationValueBox (juce::Rectangle<float> content);

    std::vector<float> pendingLeft, pendingRight;
    std::vector<float> density;
    std::array<float, numPetals> petals {};
    juce::Image image;
    UpscaledImage imageDrawer; // image at the display's pixels
    juce::Rectangle<int> densityBounds; // the pixels of image that are not transparent (image pixels)
    juce::Rectangle<int> depositBounds; // the cells this tick's deposits reached
    bool renderWhole = true; // the next render visits every cell: new cells or new colours
    juce::Rectangle<int> paintedImageArea, paintedDensityBounds; // where the last paint put image, and what showed
    LevelColourTable colourTable {};
    int colourTablePalette = -1;
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
    double meanLL = 0.0, meanRR = 0.0, meanLR = 0.0;
    float peak = 0.0f;
    float peakHold = 0.1f;
    float rmsLevel = 0.05f;
    float correlation = 0.0f;
    int sampleCount = 0;
    bool hasSignal = false;

    // Drawing caches: rebuilt only when the size, the scale, the palette or the display changes, so a frame
    // allocates nothing.
    PixelLayer guides;
    PixelLayer flowerFill; // the flower's radial gradient, used as the fill of its outline
    juce::Path flowerPath, flowerStroke, spanPath, markerPath;
    juce::Font labelFont, valueFont, scaleFont;
    TextBlock leftRightLabels, midLabel, scaleLabels;
    Readout correlationValue;
    juce::Rectangle<float> labelsArea;
    int labelsMode = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoPanel)
};
} // namespace velmora
