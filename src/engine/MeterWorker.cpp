#include "MeterWorker.h"

#include <algorithm>
#include <cstring>

MeterWorker::MeterWorker(std::unique_ptr<LoudnessMeter> meter, std::size_t chunkFrames)
    : m_meter(std::move(meter))
    , m_channels(m_meter->channelCount())
    , m_slots(slotCount, std::vector<float>(chunkFrames * m_channels))
    , m_frames(slotCount, 0)
{
    m_thread = std::thread([this] { run(); });
}

MeterWorker::~MeterWorker()
{
    {
        std::lock_guard lock(m_lock);
        m_done = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void MeterWorker::push(const float* interleaved, std::size_t frames)
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_filled < slotCount; });
    const std::size_t slot = m_head;
    lock.unlock();
    // The slot is ours until it is counted as filled: the meter thread never touches it meanwhile.
    const std::size_t count = std::min(frames, m_slots[slot].size() / m_channels);
    std::memcpy(m_slots[slot].data(), interleaved, count * m_channels * sizeof(float));
    m_frames[slot] = count;
    lock.lock();
    m_head = (m_head + 1) % slotCount;
    ++m_filled;
    lock.unlock();
    m_changed.notify_all();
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
        lock.unlock();
        m_meter->addFrames(m_slots[slot].data(), m_frames[slot]);
        lock.lock();
        m_tail = (m_tail + 1) % slotCount;
        --m_filled;
        m_changed.notify_all();
    }
}

MeterReading MeterWorker::finish()
{
    {
        std::lock_guard lock(m_lock);
        m_done = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_meter->reading();
}
