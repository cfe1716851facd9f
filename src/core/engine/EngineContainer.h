#pragma once

// Plain C++, no Qt: the engine's render library takes these as they are.

// The containers a render writes. Each has one codec family (PCM, LAME MP3, AAC, FLAC, Opus), except
// Matroska audio, which takes FLAC for a lossless source and Opus for a lossy one.
enum class EngineContainer { wav, aiff, caf, mp3, m4a, flac, opus, mka };

// The PCM or FLAC depth that keeps the source's: 16 bits stay 16, wider ones and float become 24.
inline constexpr int keepSourceBitDepth = -1;
