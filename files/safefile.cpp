#include "files/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace files {

Descriptor::~Descriptor() {
  if (fd >= 0) ::close(fd);
}

namespace {

std::string Why(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// Messages for what is there instead of a regular file.
std::string NotAFile(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) return path + " is a folder, not a file";
  if (S_ISLNK(mode)) return path + " is a link; nothing is written through it";
  return path + " is not a file";
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& path, std::string* error) {
  if (fd_ >= 0) ::close(fd_);
  path_ = path;
  size_ = 0;
  // O_NONBLOCK: opening a FIFO with no writer, or a device, returns at once instead of waiting.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) {
    *error = Why("cannot open", path, errno);
    return false;
  }
  struct stat st;
  const bool stated = ::fstat(fd_, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    *error = stated ? NotAFile(path, st.st_mode) : Why("cannot open", path, errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool InputFile::ReadAt(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>* out,
                       std::string* error) {
  out->clear();
  if (fd_ < 0) {
    *error = "cannot read " + path_ + ": it is not open";
    return false;
  }
  // The size it had when opened bounds the buffer, whatever the file does meanwhile.
  const std::uint64_t left = offset < size_ ? size_ - offset : 0;
  out->resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, left)));
  std::size_t done = 0;
  while (done < out->size()) {
    const ssize_t n =
        ::pread(fd_, out->data() + done, out->size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Why("cannot read", path_, errno);
      out->clear();
      return false;
    }
    if (n == 0) break;  // it has shrunk since it was opened
    done += static_cast<std::size_t>(n);
  }
  out->resize(done);
  return true;
}

bool ReadRegularFile(const std::string& path, std::size_t max_bytes,
                     std::vector<std::uint8_t>* data, std::string* error,
                     std::uint64_t* file_size) {
  InputFile file;
  if (!file.Open(path, error)) return false;
  if (file_size) *file_size = file.size();
  return file.ReadAt(0, max_bytes, data, error);
}

bool WriteFileAtomic(const std::string& path, const void* bytes, std::size_t size,
                     std::string* error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      *error = NotAFile(path, st.st_mode) + (S_ISLNK(st.st_mode) ? "" : "; it is not replaced");
      return false;
    }
  } else if (errno != ENOENT) {
    *error = Why("cannot write", path, errno);
    return false;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name of its own for each writer: two at once never share a half-written file.
  std::string temporary = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // O_CREAT | O_EXCL: no link followed
  if (fd < 0) {
    *error = Why("cannot write", path, errno);
    return false;
  }
  // mkstemp makes the file private; give it the mode a new file would have had.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int failure = ::fchmod(fd, 0666 & ~mask) != 0 ? errno : 0;
  const char* p = static_cast<const char*>(bytes);
  for (std::size_t done = 0; !failure && done < size;) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      failure = n < 0 ? errno : EIO;
    else
      done += static_cast<std::size_t>(n);
  }
  if (!failure && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && !failure) failure = errno;
  if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlink(temporary.c_str());
    *error = Why("cannot write", path, failure);
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace files
