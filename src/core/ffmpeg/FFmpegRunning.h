#pragma once

#include "base/Result.h"
#include "ffmpeg/CancellationToken.h"
#include "ffmpeg/FFmpegError.h"
#include "ffmpeg/FFmpegResult.h"

#include <QStringList>

#include <memory>

class FFmpegRunning {
public:
    virtual ~FFmpegRunning() = default;

    // Runs ffmpeg with `arguments` (no shell) and blocks the calling thread
    // until it exits; terminates it when `cancellation` is set. Any exit
    // status is a result.
    virtual Result<FFmpegResult, FFmpegError> run(const QStringList& arguments,
                                                  const CancellationTokenPtr& cancellation) const = 0;
};

using FFmpegRunningPtr = std::shared_ptr<const FFmpegRunning>;
