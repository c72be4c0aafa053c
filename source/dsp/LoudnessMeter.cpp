#include "dsp/LoudnessMeter.h"

#include "dsp/KWeighting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    constexpr float noValue = -std::numeric_limits<float>::infinity();
    constexpr double lufsOffset = -0.691; // BS.1770: L = -0.691 + 10 log10 (sum of weighted mean squares)
    constexpr double absoluteGateLufs = -70.0; // BS.1770
    constexpr double histogramFloorLufs = -70.0;
    constexpr double binsPerLu = 10.0;
    constexpr double blockSeconds = 0.1;
    constexpr int momentaryBlocks = 4; // 400 ms
    constexpr double integratedRelativeGateLu = 10.0; // BS.1770
    constexpr double rangeRelativeGateLu = 20.0; // EBU Tech 3342
    constexpr double rangeLowPercentile = 0.10; // EBU Tech 3342
    constexpr double rangeHighPercentile = 0.95; // EBU Tech 3342

    // Sub-block k ends at round (k x blockSize / 10), in integers so that halves round up exactly.
    std::array<int, LoudnessMeter::subBlocksPerBlock> subBlockEndsFor (int blockSize) noexcept
    {
        constexpr auto n = LoudnessMeter::subBlocksPerBlock;
        std::array<int, n> ends {};
        for (int k = 1; k <= n; ++k)
            ends[(size_t)(k - 1)] = (int)((2 * (int64_t)k * blockSize + n) / (2 * n));
        return ends;
    }

    double powerToLufs (double power) noexcept
    {
        return power > 0.0 ? 10.0 * std::log10 (power) + lufsOffset : -std::numeric_limits<double>::infinity();
    }
} // namespace

int LoudnessHistogram::binFor (float lufs) noexcept
{
    const auto bin = std::floor (((double)lufs - histogramFloorLufs) * binsPerLu);
    return (int)std::clamp (bin, 0.0, (double)(numBins - 1));
}

void LoudnessHistogram::add (float lufs, double power) noexcept
{
    const auto bin = binFor (lufs);
    counts[(size_t)bin] += 1;
    powerSums[(size_t)bin] += power;
}

void LoudnessHistogram::clear() noexcept
{
    counts.fill (0);
    powerSums.fill (0.0);
}

LoudnessMeter::LoudnessMeter()
    : momentaryLufs (noValue)
    , shortTermLufs (noValue)
    , momentaryMaxLufs (noValue)
    , shortTermMaxLufs (noValue)
    , subBlockEnds (subBlockEndsFor (blockSize))
{
    momentaryHistory.fill (noValue);
    shortTermHistory.fill (noValue);
    momentaryMaxHistory.fill (noValue);
    shortTermMaxHistory.fill (noValue);
}

void LoudnessMeter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    blockSize = std::max (1, (int)std::lround (newSampleRate * blockSeconds));
    subBlockEnds = subBlockEndsFor (blockSize);
    designKWeighting (filters, newSampleRate);
    reset();
}

void LoudnessMeter::reset() noexcept
{
    for (auto& f : filters)
        f.clear();
    blockEnergy = 0.0;
    samplesInBlock = 0;
    blocksSeen = 0;
    blockIndex = 0;
    blockPowers.fill (0.0);
    subBlocksDone = 0;
    currentSubBlockEnergies.fill (0.0);
    for (auto& block : subBlockEnergies)
        block.fill (0.0);
    momentaryWholeBlocksEnergy = shortTermWholeBlocksEnergy = 0.0;
    momentaryMaxPower = shortTermMaxPower = 0.0;
    momentaryHistogram.clear();
    shortTermHistogram.clear();
    momentaryHistory.fill (noValue);
    shortTermHistory.fill (noValue);
    momentaryMaxHistory.fill (noValue);
    shortTermMaxHistory.fill (noValue);
    historyWritten = 0;
    momentaryLufs.store (noValue);
    shortTermLufs.store (noValue);
    momentaryMaxLufs.store (noValue);
    shortTermMaxLufs.store (noValue);
}

void LoudnessMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    if (resetRequested.exchange (false))
        reset();

    int done = 0;
    while (done < numSamples)
    {
        const auto n = std::min (numSamples - done, samplesToSubBlockEnd());
        blockEnergy = kWeightedEnergy (filters, left + done, right != nullptr ? right + done : nullptr, n, blockEnergy);
        done += n;
        advance (n);
    }
}

void LoudnessMeter::addEnergy (double energy, int numSamples) noexcept
{
    // A stretch past the sub-block end is split there, its energy shared out by length, so that no sub-block end is
    // stepped over (the meter would wait for it for ever).
    for (;;)
    {
        const auto n = std::min (numSamples, samplesToSubBlockEnd());
        if (n >= numSamples)
        {
            blockEnergy += energy;
            advance (numSamples);
            return;
        }
        const auto part = energy * n / numSamples;
        blockEnergy += part;
        energy -= part;
        numSamples -= n;
        advance (n);
    }
}

void LoudnessMeter::advance (int n) noexcept
{
    samplesInBlock += n;
    // A loop, not a test: below 50 Hz a block is shorter than ten samples and some sub-blocks are empty.
    while (samplesInBlock == subBlockEnds[(size_t)subBlocksDone])
        finishSubBlock();
}

void LoudnessMeter::finishSubBlock() noexcept
{
    const auto done = (size_t)subBlocksDone;
    currentSubBlockEnergies[done] = blockEnergy;
    if (++subBlocksDone == subBlocksPerBlock)
    {
        finishBlock();
        return;
    }

    // A window ending here holds the current block so far, whole blocks, and the rest of the block it starts in:
    // the energy of that block after this same sub-block is what the window leaves out of it.
    double momentaryPower = 0.0, shortTermPower = 0.0;
    if (blocksSeen >= momentaryBlocks)
    {
        const auto& first = subBlockEnergies[(size_t)((blockIndex - momentaryBlocks + numBlockPowers) % numBlockPowers)];
        const auto energy = blockEnergy + momentaryWholeBlocksEnergy + (first.back() - first[done]);
        momentaryPower = energy / ((double)momentaryBlocks * blockSize);
    }
    if (blocksSeen == numBlockPowers)
    {
        const auto& first = subBlockEnergies[(size_t)blockIndex]; // the oldest block, next to be overwritten
        const auto energy = blockEnergy + shortTermWholeBlocksEnergy + (first.back() - first[done]);
        shortTermPower = energy / ((double)numBlockPowers * blockSize);
    }
    raiseMaxima (momentaryPower, shortTermPower);
}

void LoudnessMeter::raiseMaxima (double momentaryPower, double shortTermPower) noexcept
{
    // Compared as powers, so the logarithm runs only when a maximum rises.
    if (momentaryPower > momentaryMaxPower)
    {
        momentaryMaxPower = momentaryPower;
        momentaryMaxLufs.store ((float)powerToLufs (momentaryPower));
    }
    if (shortTermPower > shortTermMaxPower)
    {
        shortTermMaxPower = shortTermPower;
        shortTermMaxLufs.store ((float)powerToLufs (shortTermPower));
    }
}

void LoudnessMeter::finishBlock() noexcept
{
    blockPowers[(size_t)blockIndex] = blockEnergy / blockSize;
    subBlockEnergies[(size_t)blockIndex] = currentSubBlockEnergies;
    blockEnergy = 0.0;
    samplesInBlock = 0;
    subBlocksDone = 0;
    blockIndex = (blockIndex + 1) % numBlockPowers;
    blocksSeen = std::min (blocksSeen + 1, numBlockPowers);

    double momentaryPower = 0.0, shortTermPower = 0.0;
    if (blocksSeen >= momentaryBlocks)
    {
        double sum = 0.0;
        for (int i = 1; i <= momentaryBlocks; ++i)
            sum += blockPowers[(size_t)((blockIndex - i + numBlockPowers) % numBlockPowers)];
        momentaryPower = sum * 0.25;
        const auto lufs = (float)powerToLufs (momentaryPower);
        momentaryLufs.store (lufs);
        if (lufs > absoluteGateLufs)
            momentaryHistogram.add (lufs, momentaryPower);
    }

    if (blocksSeen == numBlockPowers)
    {
        double sum = 0.0;
        for (auto p : blockPowers)
            sum += p;
        shortTermPower = sum / numBlockPowers;
        const auto lufs = (float)powerToLufs (shortTermPower);
        shortTermLufs.store (lufs);
        if (lufs > absoluteGateLufs)
            shortTermHistogram.add (lufs, shortTermPower);
    }
    raiseMaxima (momentaryPower, shortTermPower);

    momentaryWholeBlocksEnergy = 0.0;
    for (int i = 1; i < momentaryBlocks; ++i)
        momentaryWholeBlocksEnergy += subBlockEnergies[(size_t)((blockIndex - i + numBlockPowers) % numBlockPowers)].back();
    shortTermWholeBlocksEnergy = 0.0;
    for (int i = 1; i < numBlockPowers; ++i)
        shortTermWholeBlocksEnergy += subBlockEnergies[(size_t)((blockIndex - i + numBlockPowers) % numBlockPowers)].back();

    const auto slot = (size_t)(historyWritten % (uint32_t)historyLength);
    momentaryHistory[slot] = blocksSeen >= momentaryBlocks ? momentaryLufs.load() : noValue;
    shortTermHistory[slot] = blocksSeen == numBlockPowers ? shortTermLufs.load() : noValue;
    momentaryMaxHistory[slot] = momentaryMaxLufs.load();
    shortTermMaxHistory[slot] = shortTermMaxLufs.load();
    ++historyWritten;
}

namespace
{
    struct HistogramTotals
    {
        int64_t count = 0;
        double power = 0.0;
    };

    HistogramTotals sumFrom (const LoudnessHistogram& h, int firstBin)
    {
        HistogramTotals t;
        for (int k = firstBin; k < LoudnessHistogram::numBins; ++k)
        {
            t.count += h.counts[(size_t)k];
            t.power += h.powerSums[(size_t)k];
        }
        return t;
    }

    // First bin a relative gate keeps: every bin wholly above the gate, and the bin that holds the gate when the
    // mean power of its blocks lies above it (exact for a bin of one level, such as a steady tone just above the
    // gate). The top bin also holds everything louder than its range, so a gate beyond it is decided the same way.
    int firstBinAbove (const LoudnessHistogram& h, double gateLufs)
    {
        const auto position = (gateLufs - histogramFloorLufs) * binsPerLu;
        if (position < 0.0)
            return 0;
        const auto bin = (int)std::min (std::floor (position), (double)(LoudnessHistogram::numBins - 1));
        const auto count = h.counts[(size_t)bin];
        const auto keepsBin = count > 0 && powerToLufs (h.powerSums[(size_t)bin] / count) > gateLufs;
        return keepsBin ? bin : bin + 1;
    }

    double histogramPercentile (const LoudnessHistogram& h, int firstBin, int64_t count, double fraction)
    {
        int64_t running = 0;
        for (int k = firstBin; k < LoudnessHistogram::numBins; ++k)
        {
            running += h.counts[(size_t)k];
            if ((double)running > (double)(count - 1) * fraction)
                return (k + 0.5) / binsPerLu + histogramFloorLufs;
        }
        return 10.0; // only when the histogram was cleared while being read
    }
} // namespace

double integratedLoudness (const LoudnessMeter& meter)
{
    return integratedLoudness (meter.momentaryHistogram);
}

double loudnessRange (const LoudnessMeter& meter)
{
    return loudnessRange (meter.shortTermHistogram);
}

double integratedLoudness (const LoudnessHistogram& h)
{
    constexpr auto none = -std::numeric_limits<double>::infinity();
    const auto all = sumFrom (h, 0);
    if (all.count == 0)
        return none;

    const auto ungated = powerToLufs (all.power / (double)all.count);
    const auto first = firstBinAbove (h, ungated - integratedRelativeGateLu);
    const auto gated = sumFrom (h, first);
    if (gated.count <= 0)
        return none;
    return powerToLufs (gated.power / (double)gated.count);
}

double loudnessRange (const LoudnessHistogram& h)
{
    const auto all = sumFrom (h, 0);
    if (all.count == 0)
        return 0.0;

    const auto ungated = powerToLufs (all.power / (double)all.count);
    const auto first = firstBinAbove (h, ungated - rangeRelativeGateLu);
    const auto count = sumFrom (h, first).count;
    if (count == 0)
        return 0.0;
    const auto high = histogramPercentile (h, first, count, rangeHighPercentile);
    const auto low = histogramPercentile (h, first, count, rangeLowPercentile);
    return std::max (0.0, high - low);
}
} // namespace velmora
