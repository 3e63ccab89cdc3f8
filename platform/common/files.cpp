// The C runtime's fopen for the game's data files, shared by every back end. The files come from
// users as often as from us (a family's voice, a driver folder named by SOUND), so only regular
// files are opened: a named pipe or a device would otherwise hang the start or feed it forever.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// The names the program has redirected, and where to.
std::map<std::string, std::string>& Mapped() {
  static std::map<std::string, std::string> mapped;
  return mapped;
}

}  // namespace

std::FILE* fopen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr ||
      (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0)) {
    errno = EINVAL;
    return nullptr;
  }
  auto found = Mapped().find(name);
  const char* path = found != Mapped().end() ? found->second.c_str() : name;
  // Non-blocking, so that opening a pipe with no writer returns at once instead of waiting.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = why;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int why = errno;
    ::close(fd);
    errno = why;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    int why = errno;
    ::close(fd);
    errno = why;
  }
  return file;
}

void MapFile(const char* name, const char* path) {
  if (name == nullptr) return;
  if (path == nullptr || *path == 0)
    Mapped().erase(name);
  else
    Mapped()[name] = path;
}

}  // namespace platform
