#include "render/ImageBlit.h"

#if VELMORA_RENDERER_FAST_PATHS
#include "render/SoftwareRendererPaths.h"
#endif

namespace velmora
{
bool rendererFastPathsBuilt() noexcept
{
#if VELMORA_RENDERER_FAST_PATHS
    return true;
#else
    return false;
#endif
}

bool blitImageTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
#if VELMORA_RENDERER_FAST_PATHS
    if (renderer::drawImageTransformed (g, image, transform))
        return true;
#endif
    g.drawImageTransformed (image, transform);
    return false;
}

bool blitImageAt (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    return blitImageTransformed (g, image, juce::AffineTransform::translation ((float)x, (float)y));
}

bool fillPathWithImage (juce::Graphics& g, const juce::Path& path)
{
#if VELMORA_RENDERER_FAST_PATHS
    if (renderer::fillPathWithImage (g, path))
        return true;
#endif
    g.fillPath (path);
    return false;
}

bool fillRectangle (juce::Graphics& g, juce::Rectangle<int> area)
{
#if VELMORA_RENDERER_FAST_PATHS
    if (renderer::fillRectangle (g, area))
        return true;
#endif
    g.fillRect (area);
    return false;
}
} // namespace velmora
