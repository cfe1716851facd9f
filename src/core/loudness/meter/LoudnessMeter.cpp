#include "loudness/meter/LoudnessMeter.h"

#include "loudness/meter/TruePeakOversampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ebur128.h>
#include <limits>
#include <stdexcept>

namespace {

int libraryChannel(MeterChannel channel)
{
    switch (channel) {
    case MeterChannel::front:
        return EBUR128_LEFT;
    case MeterChannel::surround:
        return EBUR128_LEFT_SURROUND;
    case MeterChannel::excluded:
        return EBUR128_UNUSED;
    case MeterChannel::dualMono:
        return EBUR128_DUAL_MONO;
    }
    return EBUR128_LEFT;
}

double energyOf(double loudness)
{
    return std::isfinite(loudness) ? std::pow(10.0, (loudness + 0.691) / 10.0) : 0.0;
}

double loudnessOf(double energy)
{
    return 10.0 * std::log10(energy) - 0.691;
}

double decibels(double linear)
{
    return linear > 0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

} // namespace

struct LoudnessMeter::State {
    State(std::size_t channelCount, double rate)
        : channels(channelCount)
        , sampleRate(rate)
        , truePeak(channelCount, rate)
        // libebur128's own 100 ms step, on which its blocks end.
        , framesPer100ms((std::size_t(rate) + 5) / 10)
        , wholeSteps(static_cast<unsigned long>(rate) * 100 / 1000 == framesPer100ms)
    {
    }

    // At the end of each 100 ms step from the fourth on, one 400 ms block has just been gated, and
    // from the thirtieth on one 3 s short-term value joins the loudness range (EBU Tech 3342 asks
    // for them at 10 Hz; libebur128's own range takes one a second). Both are sums of whole steps,
    // so one 100 ms window read per step gives them (the steps before the first frame are
    // silence); where libebur128's step is not a tenth of the rate to the frame, it reads the
    // 400 ms and 3 s windows itself. The curve takes the short-term value once a second.
    void stepEnded(std::size_t step)
    {
        double block = 0;
        double shortTerm = 0;
        const bool second = step % 10 == 0;
        if (wholeSteps) {
            double value = 0;
            if (ebur128_loudness_window(meter, 100, &value) != EBUR128_SUCCESS)
                return;
            steps[step % steps.size()] = energyOf(value);
            for (std::size_t back = 0; back < 4; ++back)
                block += steps[(step + steps.size() - back) % steps.size()];
            block /= 4;
            for (double energy : steps)
                shortTerm += energy;
            shortTerm /= double(steps.size());
        } else {
            double value = 0;
            if (ebur128_loudness_momentary(meter, &value) == EBUR128_SUCCESS)
                block = energyOf(value);
            if (ebur128_loudness_shortterm(meter, &value) == EBUR128_SUCCESS)
                shortTerm = energyOf(value);
        }
        if (step >= 4) {
            blocks.add(block);
            if (block > 0)
                loudness.momentaryMax = std::max(loudness.momentaryMax, loudnessOf(block));
        }
        if (second)
            loudness.append(shortTerm > 0 ? float(loudnessOf(shortTerm)) : -std::numeric_limits<float>::infinity());
        if (step >= 30)
            shortTerms.add(shortTerm);
    }

    // A delivery spec's short-term maximum is read on every step, not once a second as the curve is.
    void noteShortTermMax()
    {
        double energy = 0;
        if (wholeSteps) {
            for (double step : steps)
                energy += step;
            energy /= double(steps.size());
        } else {
            double value = 0;
            if (ebur128_loudness_shortterm(meter, &value) == EBUR128_SUCCESS)
                energy = energyOf(value);
        }
        if (energy > 0)
            shortTermMax = std::max(shortTermMax, loudnessOf(energy));
    }

    ebur128_state* meter = nullptr;
    double shortTermMax = -std::numeric_limits<double>::infinity();
    std::size_t channels = 0;
    double sampleRate = 0;
    std::size_t frames = 0;
    // libebur128's own true peak is scalar and most of its run time.
    TruePeakOversampler truePeak;
    std::size_t framesPer100ms;
    bool wholeSteps;
    std::array<double, 30> steps{}; // the energy of the last 30 steps, by step number
    GatedBlockHistogram blocks;
    LoudnessCurve loudness;
    GatedBlockHistogram shortTerms; // gated like blocks: what the loudness range ranks
};

LoudnessMeter::LoudnessMeter(std::vector<MeterChannel> channels, double sampleRate)
{
    if (channels.empty() || !(sampleRate > 0))
        throw std::invalid_argument("meter needs at least one channel and a positive rate");
    // libebur128 would only print a complaint and weigh the channel by its position.
    if (channels.size() > 1 && std::find(channels.begin(), channels.end(), MeterChannel::dualMono) != channels.end())
        throw std::invalid_argument("dual mono is a weight for a mono meter only");
    m_state = std::make_unique<State>(channels.size(), sampleRate);
    m_state->meter = ebur128_init(static_cast<unsigned>(channels.size()), static_cast<unsigned long>(sampleRate),
                                  EBUR128_MODE_I | EBUR128_MODE_S);
    if (!m_state->meter)
        throw std::runtime_error("could not initialise the loudness meter");
    for (std::size_t c = 0; c < channels.size(); ++c)
        ebur128_set_channel(m_state->meter, static_cast<unsigned>(c), libraryChannel(channels[c]));
}

LoudnessMeter::~LoudnessMeter()
{
    if (m_state && m_state->meter)
        ebur128_destroy(&m_state->meter);
}

void LoudnessMeter::addFrames(const float* interleaved, std::size_t frames)
{
    if (frames == 0)
        return;
    State& state = *m_state;
    state.truePeak.addFrames(interleaved, frames);
    // Fed up to each 100 ms step, where the block that just ended is read.
    while (frames > 0) {
        const std::size_t toStep = state.framesPer100ms - state.frames % state.framesPer100ms;
        const std::size_t count = std::min(frames, toStep);
        ebur128_add_frames_float(state.meter, interleaved, count);
        state.frames += count;
        interleaved += count * state.channels;
        frames -= count;
        if (count == toStep) {
            state.stepEnded(state.frames / state.framesPer100ms);
            state.noteShortTermMax();
        }
    }
}

MeterReading LoudnessMeter::reading() const
{
    const double minusInfinity = -std::numeric_limits<double>::infinity();
    MeterReading r;
    double value = 0;
    r.integrated = ebur128_loudness_global(m_state->meter, &value) == EBUR128_SUCCESS ? value : minusInfinity;
    if (!std::isfinite(r.integrated))
        r.integrated = minusInfinity;
    r.relativeThreshold = ebur128_relative_threshold(m_state->meter, &value) == EBUR128_SUCCESS ? value : minusInfinity;
    // libebur128 answers -70 when no block passed the absolute gate.
    if (!std::isfinite(r.relativeThreshold) || !std::isfinite(r.integrated))
        r.relativeThreshold = minusInfinity;
    const GatedBlockHistogram::Band band = m_state->shortTerms.rangeBand();
    r.loudnessRange = std::isfinite(band.low) && std::isfinite(band.high) ? std::max(0.0, band.high - band.low) : 0.0;
    // Every channel counts, the LFE too: it clips like any other.
    r.truePeak = decibels(m_state->truePeak.peak());
    r.momentaryMax = m_state->loudness.momentaryMax;
    r.shortTermMax = m_state->shortTermMax;
    return r;
}

double LoudnessMeter::momentaryLoudness() const
{
    double value = 0;
    return ebur128_loudness_momentary(m_state->meter, &value) == EBUR128_SUCCESS && std::isfinite(value)
               ? value
               : -std::numeric_limits<double>::infinity();
}

double LoudnessMeter::shortTermLoudness() const
{
    double value = 0;
    return ebur128_loudness_shortterm(m_state->meter, &value) == EBUR128_SUCCESS && std::isfinite(value)
               ? value
               : -std::numeric_limits<double>::infinity();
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
