// Where the game keeps a user's own files: the family voice in the data folder, the record of
// answers in the state folder. Both follow the XDG base-directory rules, so the desktop program,
// the record and the tools agree on one place, and nothing lands under the current folder.
#pragma once

#include <string>

namespace files {

enum class UserBase {
  kData,   // $XDG_DATA_HOME, by default ~/.local/share: what the user chose to keep
  kState,  // $XDG_STATE_HOME, by default ~/.local/state: what the game writes as it is played
};

// The game's folder under one of the user's bases: an absolute path, or empty with the reason in
// `why_none` (one line, the user's own words for it).
struct UserFolder {
  std::string path;
  std::string why_none;
};

// Reads the environment through `get` (the process's own by default). A relative or empty
// $XDG_* is ignored, as the XDG rules ask; a relative or empty HOME is no home at all.
using Environment = const char* (*)(const char* name);
const char* ProcessEnvironment(const char* name);
UserFolder FindUserFolder(UserBase base, Environment get = &ProcessEnvironment);

}  // namespace files
