/*
 * Finds the game's own folder under the user's data or state base. An absolute $XDG_DATA_HOME or
 * $XDG_STATE_HOME wins; otherwise an absolute HOME is used with .local/share or .local/state;
 * otherwise the path stays empty and why_none gets a one-line reason.
 */
#include "files/folders.h"

#include <cstdlib>

namespace files {

namespace {

constexpr const char* kGameFolder = "nubbo123";

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

UserFolder FindUserFolder(UserBase base, Environment get) {
  const char* variable = base == UserBase::kData ? "XDG_DATA_HOME" : "XDG_STATE_HOME";
  const char* fallback = base == UserBase::kData ? "/.local/share/" : "/.local/state/";
  UserFolder folder;
  const char* xdg = get(variable);
  // With XDG_STATE_HOME "/x" this gives "/x/nubbo123". A relative value such as "x" is passed
  // over, and HOME is consulted instead.
  if (IsAbsolute(xdg)) {
    folder.path = std::string(xdg) + "/" + kGameFolder;
    return folder;
  }
  const char* home = get("HOME");
  if (IsAbsolute(home)) {
    folder.path = std::string(home) + fallback + kGameFolder;
  } else if (home != nullptr && home[0] != '\0') {
    // A relative HOME would put the user's files wherever the program happens to be started.
    folder.why_none =
        "HOME is not an absolute path ('" + std::string(home) + "'), so there is no home folder";
  } else {
    folder.why_none = std::string("neither ") + variable + " nor HOME is set";
  }
  return folder;
}

}  // namespace files
