#pragma once

#include <string>

// The libav text of an error code (av_strerror).
std::string describeAVError(int code);
