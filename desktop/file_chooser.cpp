// The desktop's own file chooser (file_chooser.h).
#include "desktop/file_chooser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "desktop/screen.h"

extern char** environ;

namespace desktop {

namespace {

// How often the chooser is looked at while the window is kept drawn.
constexpr unsigned kLookMs = 50;

}  // namespace

Chosen ChooseVoiceFile(std::string* path) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *path = std::strerror(errno);
    return Chosen::kCannotAsk;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"zenity",
                        "--file-selection",
                        "--title=Nubbo 123: a family voice",
                        "--file-filter=Voice files (*.vox *.VOX) | *.vox *.VOX",
                        "--file-filter=All files | *",
                        nullptr};
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    if (spawned == ENOENT) return Chosen::kNoChooser;
    *path = std::strerror(spawned);
    return Chosen::kCannotAsk;
  }
  // A window closed while the chooser is open ends the program from inside the wait below: the
  // chooser goes with it.
  struct Chooser {
    pid_t pid;
    bool ended = false;
    ~Chooser() {
      if (ended) return;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } chooser{pid};
  std::string chosen;
  int status = 0;
  for (;;) {
    ReadScreenKey(kLookMs);  // keeps the window drawn; keys meanwhile belong to the chooser
    pollfd ready{pipe_fds[0], POLLIN, 0};
    while (poll(&ready, 1, 0) > 0) {
      char buffer[512];
      ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      if (chosen.size() < 8192) chosen.append(buffer, static_cast<std::size_t>(got));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      chooser.ended = true;
      break;
    }
  }
  close(pipe_fds[0]);
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || chosen.empty()) return Chosen::kNothing;
  *path = chosen;
  return Chosen::kFile;
}

}  // namespace desktop
