#include "loudness/meter/LoudnessMeter.h"

#include "loudness/meter/KWeightingFilter.h"
#include "loudness/meter/TruePeakOversampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

double weightOf(MeterChannel channel)
{
    switch (channel) {
    case MeterChannel::front:
        return 1.0;
    case MeterChannel::surround:
        return 1.41;
    case MeterChannel::excluded:
        return 0.0;
    case MeterChannel::dualMono:
        return 2.0;
    }
    return 1.0;
}

std::vector<double> weightsOf(const std::vector<MeterChannel>& channels)
{
    std::vector<double> weights;
    for (MeterChannel channel : channels)
        weights.push_back(weightOf(channel));
    return weights;
}

double loudnessOf(double energy)
{
    return energy > 0 ? 10.0 * std::log10(energy) - 0.691 : minusInfinity;
}

double decibels(double linear)
{
    return linear > 0 ? 20.0 * std::log10(linear) : minusInfinity;
}

// BS.1770-4's gates as libebur128 applies them, on block energies.
const double absoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
const double relativeGateFactor = std::pow(10.0, -10.0 / 10.0);

} // namespace

struct LoudnessMeter::State {
    State(const std::vector<MeterChannel>& channelWeights, double rate)
        : channels(channelWeights.size())
        , sampleRate(rate)
        , filter(weightsOf(channelWeights), rate)
        , truePeak(channels, rate)
        // libebur128's 100 ms step, on which its gating blocks end.
        , framesPer100ms((std::size_t(rate) + 5) / 10)
    {
    }

    bool skipsPeak = false;

    // The momentary maximum slides its 400 ms window in tenths of a step: read only where the
    // blocks end, a burst that starts between two steps reads up to 0.6 LU low (EBU Tech 3341
    // case 13). The tenths tile each step the same way, so 40 of them always span 4 steps.
    std::size_t tenthEnd() const { return ((tenth + 1) * framesPer100ms + 5) / 10; }

    void tenthEnded()
    {
        tenths[tenthsEnded % tenths.size()] = tenthSum;
        stepSum += tenthSum;
        tenthSum = 0;
        if (++tenthsEnded >= tenths.size()) {
            double sum = 0;
            for (double t : tenths)
                sum += t;
            const double window = sum / double(4 * framesPer100ms);
            if (window > 0)
                loudness.momentaryMax = std::max(loudness.momentaryMax, loudnessOf(window));
        }
        if (++tenth == 10) {
            tenth = 0;
            stepEnded(frames / framesPer100ms);
        }
    }

    // At the end of each 100 ms step from the fourth on, one 400 ms block has just been gated, and
    // from the thirtieth on one 3 s short-term value joins the loudness range (EBU Tech 3342 asks
    // for them at 10 Hz). Both are means of whole steps (the steps before the first frame are
    // silence), and the curve takes the short-term value once a second.
    void stepEnded(std::size_t step)
    {
        steps[step % steps.size()] = stepSum / double(framesPer100ms);
        stepSum = 0;
        const double block = momentary(step);
        const double shortTerm = this->shortTerm();
        if (step >= 4) {
            blocks.add(block);
            if (block >= absoluteGate)
                gated.push_back(block);
        }
        if (step % 10 == 0)
            loudness.append(shortTerm > 0 ? float(loudnessOf(shortTerm)) : -std::numeric_limits<float>::infinity());
        if (step >= 30)
            shortTerms.add(shortTerm);
        // A delivery target's short-term maximum is read on every step, not once a second as the curve is.
        if (shortTerm > 0)
            shortTermMax = std::max(shortTermMax, loudnessOf(shortTerm));
    }

    double momentary(std::size_t step) const
    {
        double energy = 0;
        for (std::size_t back = 0; back < 4; ++back)
            energy += steps[(step + steps.size() - back) % steps.size()];
        return energy / 4;
    }

    double shortTerm() const
    {
        double energy = 0;
        for (double step : steps)
            energy += step;
        return energy / double(steps.size());
    }

    std::size_t channels = 0;
    double sampleRate = 0;
    KWeightingFilter filter;
    TruePeakOversampler truePeak;
    std::size_t framesPer100ms;
    std::size_t frames = 0;
    double stepSum = 0;    // the weighted sum of squares of the current step's ended tenths
    double tenthSum = 0;   // and of the current tenth so far
    std::size_t tenth = 0; // the current tenth of the step
    std::size_t tenthsEnded = 0;
    std::array<double, 40> tenths{}; // the sums of the last 40 tenths, by number
    std::array<double, 30> steps{};  // the energy of the last 30 steps, by step number
    // Every 400 ms block over the absolute gate, in order: the integrated loudness gates them
    // exactly, as libebur128 does, at 8 bytes per 100 ms (0.3 MB an hour).
    std::vector<double> gated;
    double shortTermMax = minusInfinity;
    GatedBlockHistogram blocks;
    LoudnessCurve loudness;
    GatedBlockHistogram shortTerms; // gated like blocks: what the loudness range ranks
};

LoudnessMeter::LoudnessMeter(std::vector<MeterChannel> channels, double sampleRate)
{
    if (channels.empty() || !(sampleRate > 0))
        throw std::invalid_argument("meter needs at least one channel and a positive rate");
    // Dual mono doubles one channel's power; beside others it would count one speaker twice.
    if (channels.size() > 1 && std::find(channels.begin(), channels.end(), MeterChannel::dualMono) != channels.end())
        throw std::invalid_argument("dual mono is a weight for a mono meter only");
    m_state = std::make_unique<State>(channels, sampleRate);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::addFrames(const float* interleaved, std::size_t frames)
{
    addPeakFrames(interleaved, frames);
    addLoudnessFrames(interleaved, frames);
}

bool LoudnessMeter::truePeakPassedFloor() const
{
    return m_state->truePeak.passedFloor();
}

void LoudnessMeter::skipTruePeak()
{
    m_state->skipsPeak = true;
}

bool LoudnessMeter::skipsTruePeak() const
{
    return m_state->skipsPeak;
}

void LoudnessMeter::addPeakFrames(const float* interleaved, std::size_t frames)
{
    if (frames > 0 && !m_state->skipsPeak)
        m_state->truePeak.addFrames(interleaved, frames);
}

void LoudnessMeter::addLoudnessFrames(const float* interleaved, std::size_t frames)
{
    State& state = *m_state;
    // Filtered up to each tenth of a 100 ms step, where the windows that just ended are read.
    while (frames > 0) {
        const std::size_t toTenth = state.tenthEnd() - state.frames % state.framesPer100ms;
        const std::size_t count = std::min(frames, toTenth);
        if (count > 0)
            state.tenthSum += state.filter.add(interleaved, count);
        state.frames += count;
        interleaved += count * state.channels;
        frames -= count;
        if (count == toTenth)
            state.tenthEnded();
    }
}

void LoudnessMeter::expectTruePeakOver(double floorDBTP)
{
    m_state->truePeak.startAt(static_cast<float>(std::pow(10.0, floorDBTP / 20.0)));
}

MeterReading LoudnessMeter::reading() const
{
    MeterReading r;
    r.integrated = minusInfinity;
    r.relativeThreshold = minusInfinity;
    const std::vector<double>& gated = m_state->gated;
    if (!gated.empty()) {
        double sum = 0;
        for (double block : gated)
            sum += block;
        const double threshold = sum / double(gated.size()) * relativeGateFactor;
        double passedSum = 0;
        std::size_t passed = 0;
        for (double block : gated) {
            if (block >= threshold) {
                passedSum += block;
                ++passed;
            }
        }
        r.relativeThreshold = loudnessOf(threshold);
        // The blocks' mean is never under a tenth of it, so at least the loudest block passes.
        r.integrated = passed > 0 ? loudnessOf(passedSum / double(passed)) : minusInfinity;
    }
    const GatedBlockHistogram::Band band = m_state->shortTerms.rangeBand();
    r.loudnessRange = std::isfinite(band.low) && std::isfinite(band.high) ? std::max(0.0, band.high - band.low) : 0.0;
    // Every channel counts, the LFE too: it clips like any other.
    r.truePeak = m_state->skipsPeak ? minusInfinity : decibels(m_state->truePeak.peak());
    r.momentaryMax = m_state->loudness.momentaryMax;
    r.shortTermMax = m_state->shortTermMax;
    return r;
}

double LoudnessMeter::momentaryLoudness() const
{
    return loudnessOf(m_state->momentary(m_state->frames / m_state->framesPer100ms));
}

double LoudnessMeter::shortTermLoudness() const
{
    return loudnessOf(m_state->shortTerm());
}

GatedBlockHistogram LoudnessMeter::blockHistogram() const
{
    return m_state->blocks;
}

LoudnessCurve LoudnessMeter::curve() const
{
    LoudnessCurve curve = m_state->loudness;
    const GatedBlockHistogram::Band band = m_state->shortTerms.rangeBand();
    curve.rangeLow = band.low;
    curve.rangeHigh = band.high;
    return curve;
}

std::size_t LoudnessMeter::channelCount() const
{
    return m_state->channels;
}

double LoudnessMeter::sampleRate() const
{
    return m_state->sampleRate;
}
