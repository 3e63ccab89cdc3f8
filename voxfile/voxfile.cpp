#include "voxfile/voxfile.h"

#include "files/safefile.h"

namespace vox {

bool ReadFile(const std::string& path, std::vector<std::uint8_t>* data, std::string* error,
              std::uint64_t* file_size) {
  return files::ReadRegularFile(path, kFileSize, data, error, file_size);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string* error) {
  return files::WriteFileAtomic(path, data.data(), data.size(), error);
}
}  // namespace vox
