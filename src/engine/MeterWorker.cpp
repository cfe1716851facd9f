#include "MeterWorker.h"

#include "WorkerThreads.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The ring's buffers outlive their worker, for the session: handing half a megabyte back to the
// system after every request and faulting it in again cost more than metering a one-second file.
class SpareSlots {
public:
    // The smallest spare slot that holds `size`: a measurement's slots are smaller than a render's, and would
    // otherwise take the render's from it.
    std::vector<float> take(std::size_t size)
    {
        std::lock_guard lock(m_lock);
        auto best = m_spare.end();
        for (auto at = m_spare.begin(); at != m_spare.end(); ++at) {
            if (at->capacity() >= size && (best == m_spare.end() || at->capacity() < best->capacity())) {
                best = at;
            }
        }
        if (best == m_spare.end()) {
            return std::vector<float>(size);
        }
        std::vector<float> slot = std::move(*best);
        m_spare.erase(best);
        slot.resize(size);
        return slot;
    }

    void give(std::vector<std::vector<float>>& slots)
    {
        std::lock_guard lock(m_lock);
        for (std::vector<float>& slot : slots) {
            if (m_spare.size() < maxSpare) {
                m_spare.push_back(std::move(slot));
            }
        }
    }

private:
    // Three rings' worth: a measurement's two halves, then a render's meter.
    static constexpr std::size_t maxSpare = 24;
    std::mutex m_lock;
    std::vector<std::vector<float>> m_spare;
};

SpareSlots& spareSlots()
{
    static SpareSlots spare;
    return spare;
}

} // namespace

MeterWorker::MeterWorker(std::unique_ptr<LoudnessMeter> meter, std::size_t chunkFrames)
    : m_meter(std::move(meter))
    , m_target(m_meter.get())
    , m_channels(m_meter->channelCount())
    , m_threshold(std::max(coalesceFrames, chunkFrames))
{
    start(chunkFrames);
}

MeterWorker::MeterWorker(LoudnessMeter& meter, Half half, std::size_t chunkFrames)
    : m_target(&meter)
    , m_half(half)
    , m_channels(meter.channelCount())
    , m_threshold(std::max(coalesceFrames, chunkFrames))
{
    start(chunkFrames);
}

void MeterWorker::start(std::size_t chunkFrames)
{
    // A slot short of the threshold always has room for one more push.
    for (std::size_t i = 0; i < slotCount; ++i) {
        m_slots.push_back(spareSlots().take((m_threshold + chunkFrames) * m_channels));
    }
    m_frames.assign(slotCount, 0);
    m_ran = WorkerThreads::session().start([this] { run(); });
}

MeterWorker::~MeterWorker()
{
    stop();
    spareSlots().give(m_slots);
}

void MeterWorker::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_done = true;
    }
    m_changed.notify_all();
    if (m_ran.valid()) {
        m_ran.get();
    }
}

void MeterWorker::push(const float* interleaved, std::size_t frames)
{
    std::memcpy(reserve(), interleaved, frames * m_channels * sizeof(float));
    commit(frames);
}

float* MeterWorker::reserve()
{
    if (!m_open) {
        std::unique_lock lock(m_lock);
        if (!m_half && !m_split && m_filled == slotCount) {
            // The meter is the slower: once it has caught up, the loudness moves to this side.
            m_awaitingEmpty = true;
            m_changed.wait(lock, [this] { return m_filled == 0; });
            m_awaitingEmpty = false;
            m_split = true;
        }
        m_changed.wait(lock, [this] { return m_filled < slotCount; });
        m_open = true;
        m_frames[m_head] = 0;
    }
    // The open slot is ours until it is counted as filled: the meter thread never touches it meanwhile. A slot short
    // of the threshold has room for chunkFrames more.
    return m_slots[m_head].data() + m_frames[m_head] * m_channels;
}

void MeterWorker::commit(std::size_t frames)
{
    if (m_split) {
        m_target->addLoudnessFrames(m_slots[m_head].data() + m_frames[m_head] * m_channels, frames);
    }
    m_frames[m_head] += frames;
    if (m_frames[m_head] >= m_threshold) {
        publish();
    }
}

void MeterWorker::publish()
{
    if (!m_open) {
        return;
    }
    m_open = false;
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_lock);
        m_head = (m_head + 1) % slotCount;
        wasEmpty = m_filled++ == 0;
    }
    // The meter thread waits only on an empty ring.
    if (wasEmpty) {
        m_changed.notify_all();
    }
}

void MeterWorker::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_filled > 0 || m_done; });
        if (m_filled == 0 && m_done) {
            return;
        }
        const std::size_t slot = m_tail;
        // Set only while the ring is empty, so it holds for every slot metered from then on.
        const bool split = m_split;
        lock.unlock();
        if (m_half == Half::loudness) {
            m_target->addLoudnessFrames(m_slots[slot].data(), m_frames[slot]);
        } else if (split || m_half == Half::truePeak) {
            m_target->addPeakFrames(m_slots[slot].data(), m_frames[slot]);
        } else {
            m_target->addFrames(m_slots[slot].data(), m_frames[slot]);
        }
        lock.lock();
        m_tail = (m_tail + 1) % slotCount;
        // The decoder waits only on a full ring, or for an empty one before it takes the loudness over.
        const bool wasFull = m_filled-- == slotCount;
        if (wasFull || (m_filled == 0 && m_awaitingEmpty)) {
            m_changed.notify_all();
        }
    }
}

void MeterWorker::drain()
{
    publish();
    stop();
}

MeterReading MeterWorker::finish()
{
    drain();
    return m_target->reading();
}
