#include "libav/LibavError.h"

extern "C" {
#include <libavutil/error.h>
}

std::string describeAVError(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}
