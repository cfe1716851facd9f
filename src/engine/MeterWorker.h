#pragma once

#include "loudness/meter/LoudnessMeter.h"

#include <condition_variable>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Runs the meter on a thread of its own beside the decoder, so a measurement takes about as long as
// the slower of the two instead of their sum. The thread is the session's (WorkerThreads), kept from
// one request to the next. Chunks pass through a fixed ring of buffers: memory stays bounded
// whatever the file's length, and the decoder waits when the meter falls behind. Once it has had to
// wait, the decoder filters the loudness itself as it hands frames over and leaves the worker the
// true peak: a PCM decoder is far quicker than the whole meter, a lossy one never waits. A PCM source
// is metered by two workers at once, one for each half of the meter, and the decoder only decodes.
class MeterWorker {
public:
    // What a worker for one half of a meter meters of each frame.
    enum class Half { loudness, truePeak };

    MeterWorker(std::unique_ptr<LoudnessMeter> meter, std::size_t chunkFrames);
    // A worker for one half of `meter`, whose other half a second worker meters at the same time (the halves share no
    // state): the producer hands every frame to both, and takes none of the work over. `meter` outlives the worker.
    MeterWorker(LoudnessMeter& meter, Half half, std::size_t chunkFrames);
    ~MeterWorker();
    MeterWorker(const MeterWorker&) = delete;
    MeterWorker& operator=(const MeterWorker&) = delete;

    // Copies `frames` interleaved frames (at most chunkFrames) into the ring. Decoders hand over a few
    // hundred frames at a time: they are gathered into slots of at least coalesceFrames, so the
    // threads meet once per slot, not once per decoder frame.
    void push(const float* interleaved, std::size_t frames);
    // push() without the copy, for a producer that makes the frames itself: room in the ring for chunkFrames
    // interleaved frames, to be written there and then handed over with commit(frames), at most chunkFrames.
    float* reserve();
    void commit(std::size_t frames);
    // Waits until every pushed frame is metered. A half's meter is to be read once both halves are drained.
    void drain();
    // Drains the worker of the whole meter, then reads it.
    MeterReading finish();
    // The meter itself, to be read once finish() has returned.
    const LoudnessMeter& meter() const { return *m_target; }

private:
    void start(std::size_t chunkFrames);
    void run();
    void publish();
    void stop();

    static constexpr std::size_t slotCount = 8;
    static constexpr std::size_t coalesceFrames = 4096;

    std::unique_ptr<LoudnessMeter> m_meter;
    LoudnessMeter* m_target;
    std::optional<Half> m_half;
    std::size_t m_channels;
    std::vector<std::vector<float>> m_slots;
    std::vector<std::size_t> m_frames;
    std::size_t m_head = 0; // next slot to fill
    std::size_t m_tail = 0; // next slot to meter
    std::size_t m_filled = 0;
    std::size_t m_threshold; // frames that make a slot worth handing over
    bool m_open = false;     // the producer holds m_head and fills it
    bool m_done = false;
    bool m_split = false;         // the producer filters the loudness, the worker reads the true peak
    bool m_awaitingEmpty = false; // the producer waits for the worker to meter every slot
    std::future<void> m_ran;
    std::mutex m_lock;
    std::condition_variable m_changed;
};
