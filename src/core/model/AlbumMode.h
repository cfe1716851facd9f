#pragma once

// Which tracks share one album gain.
enum class AlbumMode {
    off,
    // Each folder of the queue is one album; files given on their own form one album together.
    perFolder,
    // The whole queue is one album.
    wholeBatch,
};
