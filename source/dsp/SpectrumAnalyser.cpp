#include "dsp/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
    constexpr float twoPi = 6.2831855f;
    constexpr double floorPower = 1.0e-20; // -200 dB
    // +200 dB. Samples far above full scale overflow the transform to infinities or NaN, which smoothing would
    // then hold for good and a point's largest bin would skip; read as this instead, such a frame fades like any
    // other.
    constexpr double ceilingPower = 1.0e20;
    constexpr float floorDb = -200.0f;
    constexpr double tiltPivotHz = 1000.0;

    bool placesPointsAlike (const SpectrumSettings& a, const SpectrumSettings& b) noexcept
    {
        return a.sampleRate == b.sampleRate && a.minFrequency == b.minFrequency && a.maxFrequency == b.maxFrequency
            && a.bandwidthOctaves == b.bandwidthOctaves && a.slopeDbPerOctave == b.slopeDbPerOctave;
    }
} // namespace

SpectrumAnalyser::SpectrumAnalyser() = default;

void SpectrumAnalyser::pushSamples (const float* left, const float* right, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        leftRing[(size_t)writePosition] = left[i];
        rightRing[(size_t)writePosition] = right[i];
        writePosition = (writePosition + 1) & ringMask;
    }
}

void SpectrumAnalyser::prepare (const SpectrumSettings& settings, int numPoints)
{
    const auto order = juce::jlimit (minOrder, maxOrder, settings.fftOrder);
    if (order != fftOrder || fft == nullptr)
    {
        fftOrder = order;
        const auto n = (size_t)1 << order;
        fft = std::make_unique<ComplexFft> (order - 1);
        halfSpectrum.assign (n / 2, {});
        twiddles.resize (n / 2 + 1);
        for (size_t k = 0; k <= n / 2; ++k)
            twiddles[k] = std::polar (1.0, -juce::MathConstants<double>::twoPi * (double)k / (double)n);

        window.assign (n, 0.0f);
        windowSum = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            // Periodic Hann (denominator N), so overlapping frames sum flat.
            window[i] = 0.5f - 0.5f * std::cos (twoPi * (float)i / (float)n);
            windowSum += window[i];
        }

        for (auto& channel : windowed)
            channel.assign (n, 0.0f);
        for (auto& bins : power)
            bins.assign (n / 2 + 1, 0.0);
        for (auto& output : outputs)
            std::fill (output.smoothedPower.begin(), output.smoothedPower.end(), -1.0f);
        mappingValid = false;
    }

    const auto points = (size_t)numPoints;
    for (auto& output : outputs)
    {
        if (output.levelsDb.size() != points)
        {
            // A resized panel starts from this frame's level rather than fading in from silence.
            output.levelsDb.assign (points, floorDb);
            output.smoothedPower.assign (points, -1.0f);
        }
    }

    if (readers.size() != points)
    {
        readers.resize (points);
        mappingValid = false;
    }

    if (! mappingValid || ! placesPointsAlike (mappedSettings, settings))
        mapPoints (settings, numPoints);
}

void SpectrumAnalyser::mapPoints (const SpectrumSettings& settings, int numPoints)
{
    mappedSettings = settings;
    mappingValid = true;

    const auto n = 1 << fftOrder;
    const auto lastBin = n / 2;
    const auto minHz = (double)settings.minFrequency;
    const auto ratio = (double)settings.maxFrequency / minHz;
    const auto binHz = settings.sampleRate / n;
    const auto spacing = (double)(numPoints - 1);

    for (int i = 0; i < numPoints; ++i)
    {
        auto& reader = readers[(size_t)i];
        const auto centre = minHz * std::pow (ratio, i / spacing);
        auto lower = minHz * std::pow (ratio, (i - 0.5) / spacing);
        auto upper = minHz * std::pow (ratio, (i + 0.5) / spacing);
        if (settings.bandwidthOctaves > 0.0f)
        {
            const auto halfWidth = std::pow (2.0, settings.bandwidthOctaves / 2.0);
            lower = std::min (lower, centre / halfWidth);
            upper = std::max (upper, centre * halfWidth);
        }

        const auto g = lower / binHz;
        const auto h = upper / binHz;
        reader.tiltDb = settings.slopeDbPerOctave * std::log2 (centre / tiltPivotHz);

        // Written so that a non-finite band (nonsense settings) takes the interpolating branch and its clamps.
        if (! (h - g >= 1.0))
        {
            auto position = centre / binHz;
            if (! (position >= 0.0))
                position = 0.0;
            position = std::min (position, (double)lastBin);
            reader.kind = PointReader::Kind::interpolate;
            reader.firstBin = (int)position;
            reader.lastBin = std::min (reader.firstBin + 1, lastBin);
            reader.fraction = position - reader.firstBin;
        }
        else
        {
            reader.kind = settings.bandwidthOctaves > 0.0f ? PointReader::Kind::mean : PointReader::Kind::largest;
            reader.firstBin = (int)juce::jlimit (0.0, lastBin + 1.0, std::ceil (g));
            reader.lastBin = (int)juce::jlimit (-1.0, (double)lastBin, std::floor (h));
            reader.fraction = 0.0;
        }
    }
}

double SpectrumAnalyser::readPoint (const PointReader& reader, const std::vector<double>& bins) const noexcept
{
    const auto first = (size_t)reader.firstBin;
    switch (reader.kind)
    {
    case PointReader::Kind::interpolate:
        return (1.0 - reader.fraction) * bins[first] + reader.fraction * bins[(size_t)reader.lastBin];

    case PointReader::Kind::largest:
    {
        double largest = 0.0;
        for (auto k = reader.firstBin; k <= reader.lastBin; ++k)
            largest = std::max (largest, bins[(size_t)k]);
        return largest;
    }

    case PointReader::Kind::mean:
    {
        if (reader.firstBin > reader.lastBin)
            return 0.0;
        double sum = 0.0;
        for (auto k = reader.firstBin; k <= reader.lastBin; ++k)
            sum += bins[(size_t)k];
        return sum / (reader.lastBin - reader.firstBin + 1);
    }
    }
    return 0.0;
}

void SpectrumAnalyser::analyse (const SpectrumSettings& settings, int numPoints, float dtSeconds)
{
    numPoints = std::max (numPoints, 2);
    prepare (settings, numPoints);

    const auto n = 1 << fftOrder;
    const auto size = (size_t)n;

    // The N newest samples, oldest first, windowed straight from the ring.
    const auto start = (writePosition - n) & ringMask;
    const bool midSide = settings.channelMode == 1;
    for (size_t i = 0; i < size; ++i)
    {
        const auto index = (size_t)((start + (int)i) & ringMask);
        const auto l = leftRing[index];
        const auto r = rightRing[index];
        const auto a = midSide ? (l + r) * 0.5f : l;
        const auto b = midSide ? (l - r) * 0.5f : r;
        windowed[0][i] = a * window[i];
        windowed[1][i] = b * window[i];
    }

    // With this scaling a full-scale sine centred on a bin reads 1.0 (0 dB).
    const auto scale = 2.0 / windowSum;
    const auto powerScale = scale * scale;
    const auto numBins = size / 2 + 1;
    const auto half = size / 2;
    for (size_t c = 0; c < 2; ++c)
    {
        // The real transform from one of half the size: the even samples as the real parts and the odd ones as
        // the imaginary parts, then the two halves' spectra separated and joined with the twiddles. Each channel
        // has its own transform, so a silent channel reads exactly nothing.
        fft->perform (reinterpret_cast<const std::complex<float>*> (windowed[c].data()), halfSpectrum.data());
        for (size_t k = 0; k < numBins; ++k)
        {
            // Written out in real arithmetic: std::complex multiplication checks every product for NaN.
            const auto& z = halfSpectrum[k == half ? 0 : k];
            const auto& m = halfSpectrum[k == 0 ? 0 : half - k]; // its conjugate is used
            const auto zr = (double)z.real(), zi = (double)z.imag(), mr = (double)m.real(), mi = (double)m.imag();
            const auto evenRe = 0.5 * (zr + mr), evenIm = 0.5 * (zi - mi);
            const auto oddRe = 0.5 * (zi + mi), oddIm = -0.5 * (zr - mr);
            const auto wr = twiddles[k].real(), wi = twiddles[k].imag();
            const auto re = evenRe + wr * oddRe - wi * oddIm;
            const auto im = evenIm + wr * oddIm + wi * oddRe;
            const auto p = (re * re + im * im) * powerScale;
            power[c][k] = p <= ceilingPower ? p : ceilingPower;
        }
    }

    if (midSide)
    {
        numChannels = 2;
    }
    else
    {
        for (size_t k = 0; k < numBins; ++k)
            power[0][k] = (power[0][k] + power[1][k]) * 0.5;
        numChannels = 1;
    }

    const auto a = settings.smoothingMs > 0.0f ? std::exp (-dtSeconds * 1000.0f / settings.smoothingMs) : 0.0f;
    for (size_t c = 0; c < (size_t)numChannels; ++c)
    {
        auto& output = outputs[c];
        for (size_t i = 0; i < (size_t)numPoints; ++i)
        {
            const auto& reader = readers[i];
            const auto value = readPoint (reader, power[c]);
            const auto previous = output.smoothedPower[i];
            output.smoothedPower[i] = previous < 0.0f ? (float)value : (float)((1.0f - a) * value + a * previous);
            output.levelsDb[i] = (float)(reader.tiltDb + 10.0 * std::log10 (std::max ((double)output.smoothedPower[i], floorPower)));
        }
    }
}
} // namespace velmora
