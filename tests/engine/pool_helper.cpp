// Starts an engine through a pool, prints its process id, leaves it busy with a request that never
// answers, and ends without any clean-up, as a crashing application would. Busy, the engine never
// sees its input close: only the parent-death signal can end it.
#include "EngineChildren.h"

#include "engine/EnginePool.h"
#include "engine/EngineProtocol.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 2;
    }
    EnginePool::Options options;
    options.enginePath = QString::fromLocal8Bit(argv[1]);
    options.arguments = {QString::fromLatin1(EngineProtocol::testRequestsFlag)};
    auto* pool = new EnginePool(options);
    if (!pool->measure({QByteArray(argv[2])}, makeCancellationToken()).isOk()) {
        return 3;
    }
    std::printf("%d\n", engineChildren().front());
    std::fflush(stdout);
    std::thread([pool] { pool->measure({"sonavel-hang-tone.wav"}, makeCancellationToken()); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::_exit(0);
}
