// Files a person hands us, read and written without trusting them. A voice file from a
// grandparent or a folder of recordings may be a link, a FIFO, a device or a sparse file of
// gigabytes: readers open only regular files and read only what they use; writers never write
// through a link and never leave half a file where a whole one was. The desktop game, voxtool and
// shptool all go through here. Every message is one line naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {

// A file descriptor closed when it goes out of scope; -1 holds none.
struct Descriptor {
  int fd;
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// A regular file open for reading, read in parts (a WAV file's chunk headers, then its data).
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` if it is a regular file. The open cannot wait on a FIFO or a device: it does not
  // block, and anything but a regular file is refused ("clip00.wav is not a file").
  bool Open(const std::string& path, std::string* error);
  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // Reads up to `count` bytes from `offset` into `out` (as many as there are: fewer at the end).
  bool ReadAt(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>* out,
              std::string* error);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string path_;
};

// Reads the first `max_bytes` (or fewer, when the file is shorter) of the regular file `path`.
// `file_size` (may be null) receives the whole file's size.
bool ReadRegularFile(const std::string& path, std::size_t max_bytes,
                     std::vector<std::uint8_t>* data, std::string* error,
                     std::uint64_t* file_size = nullptr);

// Writes `size` bytes as `path`, whole or not at all: into a new file of a unique name in the
// same folder (created exclusively, so never through a link), flushed to the disk, then renamed
// into place. A reader sees the old file or the new one, never a part. Refuses when `path` is a
// link or anything but a regular file, and leaves it as it was.
bool WriteFileAtomic(const std::string& path, const void* bytes, std::size_t size,
                     std::string* error);

}  // namespace files
