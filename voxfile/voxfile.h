// The voice file NUBBO123.VOX: its format (format.h), the checker (check.h), the encoder
// (encode.h) and WAV files (wav.h), with reading and writing the file itself: the library the
// desktop game, voxtool, the page's packer and the tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "voxfile/check.h"
#include "voxfile/encode.h"
#include "voxfile/format.h"
#include "voxfile/wav.h"

namespace vox {

// Reads a voice file: the first kFileSize bytes, all the game uses (a longer file's rest is
// never read), and only from a regular file. `file_size` (may be null) gets the whole size.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* data, std::string* error,
              std::uint64_t* file_size = nullptr);
// Writes a file whole or not at all, never through a link (WriteFileAtomic, files/safefile.h).
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string* error);

}  // namespace vox
