#pragma once

// The containers a render writes; each has one codec family (PCM, LAME MP3, AAC).
enum class RenderContainer { wav, aiff, caf, mp3, m4a };

// What one render writes.
struct RenderSpec {
    RenderContainer container = RenderContainer::wav;
    // 16 or 24; PCM containers only.
    int bitDepth = 24;
    // Hz; 0 keeps the source's rate. A rate the container's codec cannot take falls back (OutputRate).
    int sampleRate = 48000;
    double gainDB = 0;
    // Copies an attached cover picture where the container holds one (MP3, M4A).
    bool copyCover = true;

    bool operator==(const RenderSpec&) const = default;
};
