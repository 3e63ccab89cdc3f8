// The user's data and state folders from the environment: the XDG variables when absolute, the
// home folder otherwise, and never a relative path, which would put a family's files wherever the
// program was started.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "files/folders.h"

namespace {

// The environment of one case; FindUserFolder reads it through a plain function pointer.
std::map<std::string, std::string> environment;

// Returns null for a name the case does not list, so a case leaves a variable unset by leaving it
// out; a name mapped to "" is set but empty, which the "empty XDG is unset" and "empty HOME" cases
// keep apart from unset. The pointer points into the map's string and stays valid until the next
// case replaces `environment`.
const char* FromTable(const char* name) {
  auto found = environment.find(name);
  return found == environment.end() ? nullptr : found->second.c_str();
}

// Each case gives the whole environment, the folder base asked for, and either the expected path
// or a piece of the expected reason for having none.
TEST(UserFolders, FollowTheXdgRulesAndNeverARelativePath) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    files::UserBase base;
    // An empty path means FindUserFolder must return no folder, and `why_none` is then checked.
    std::string path;      // empty: no folder
    std::string why_none;  // part of the reason when there is none
  };
  using files::UserBase;
  // The last case shows an absolute XDG variable still gives a folder when HOME is relative; only
  // with no usable XDG variable does a relative HOME leave no folder.
  const Case cases[] = {
      {"home only, data",
       {{"HOME", "/home/ann"}},
       UserBase::kData,
       "/home/ann/.local/share/nubbo123",
       ""},
      {"home only, state",
       {{"HOME", "/home/ann"}},
       UserBase::kState,
       "/home/ann/.local/state/nubbo123",
       ""},
      {"absolute XDG_DATA_HOME wins",
       {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}},
       UserBase::kData,
       "/data/nubbo123",
       ""},
      {"absolute XDG_STATE_HOME wins",
       {{"HOME", "/home/ann"}, {"XDG_STATE_HOME", "/state"}},
       UserBase::kState,
       "/state/nubbo123",
       ""},
      {"each base reads its own variable",
       {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}},
       UserBase::kState,
       "/home/ann/.local/state/nubbo123",
       ""},
      {"absolute XDG with no HOME",
       {{"XDG_STATE_HOME", "/state"}},
       UserBase::kState,
       "/state/nubbo123",
       ""},
      {"empty XDG is unset",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", ""}},
       UserBase::kData,
       "/h/.local/share/nubbo123",
       ""},
      {"relative XDG is ignored",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "share"}},
       UserBase::kData,
       "/h/.local/share/nubbo123",
       ""},
      {"dot XDG is ignored",
       {{"HOME", "/h"}, {"XDG_STATE_HOME", "."}},
       UserBase::kState,
       "/h/.local/state/nubbo123",
       ""},
      {"nothing set", {}, UserBase::kData, "", "neither XDG_DATA_HOME nor HOME is set"},
      {"nothing set, state", {}, UserBase::kState, "", "neither XDG_STATE_HOME nor HOME is set"},
      {"empty HOME", {{"HOME", ""}}, UserBase::kData, "", "neither XDG_DATA_HOME nor HOME is set"},
      {"relative HOME is no home",
       {{"HOME", "ann"}},
       UserBase::kData,
       "",
       "HOME is not an absolute path ('ann'), so there is no home folder"},
      {"relative HOME and relative XDG",
       {{"HOME", "."}, {"XDG_STATE_HOME", "state"}},
       UserBase::kState,
       "",
       "HOME is not an absolute path ('.')"},
      {"relative HOME, absolute XDG",
       {{"HOME", "ann"}, {"XDG_DATA_HOME", "/data"}},
       UserBase::kData,
       "/data/nubbo123",
       ""},
  };
  // `environment` is replaced whole for each case, so no variable set by one case is still seen by
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    environment = c.env;
    files::UserFolder folder = files::FindUserFolder(c.base, &FromTable);
    EXPECT_EQ(folder.path, c.path);
    if (c.path.empty()) {
      // The reason only has to contain the case's piece, and it must be a single line.
      EXPECT_NE(folder.why_none.find(c.why_none), std::string::npos) << folder.why_none;
      EXPECT_EQ(folder.why_none.find('\n'), std::string::npos);
    } else {
      // A found folder comes with an empty reason.
      EXPECT_EQ(folder.why_none, "");
    }
  }
}

}  // namespace
