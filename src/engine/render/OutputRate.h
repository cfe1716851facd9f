#pragma once

#include "render/RenderSpec.h"

// The sample rate a container's codec is given for a wanted rate.
class OutputRate {
public:
    // MP3 takes only the MPEG rates and falls back to 48000; AAC falls back to its highest rate
    // not above the wanted one (the lowest for anything below it); Opus is always 48000; PCM and
    // FLAC take any rate. Matroska is taken as FLAC here; for a lossy source it is Opus.
    static int encodable(RenderContainer container, int wantedRate);
    static int encodable(RenderCodec codec, int wantedRate);
};
