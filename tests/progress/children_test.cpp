// The children file: what is read from good and damaged text, and how it is written and refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "progress/children.h"
#include "progress/progress.h"
#include "progress/record.h"

namespace {

namespace fs = std::filesystem;

// Reads the file in binary mode, so CR bytes and any other bytes come back exactly as they are on
// disk.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ChildrenFile, LinesAreReadAndTheFirstBadOneNamed) {
  struct Case {
    const char* name;
    std::string text;
    // In these expectations owl reads as picture 0, fox as 1 and pig as 6; the rest of a child
    // line after the gender word becomes the name, spaces and commas included.
    std::string children;  // "picture range gender name;" each
    // The unnamed player's range and gender, which a "player" line sets.
    const char* unnamed;   // "range gender"
    progress::Keep keep;
    const char* problem;
  };
  const Case cases[] = {
      {"empty", "", "", "20 girl", progress::Keep::OneYear, ""},
      {"every kind of line, CRLF and comments",
       "# ours\r\nkeep 3m\r\nplayer 10 boy\r\n\r\nchild fox 10 boy Leo\r\nchild owl 20 girl Mia, "
       "the elder\r\n",
       "1 10 boy Leo;0 20 girl Mia, the elder;", "10 boy", progress::Keep::ThreeMonths, ""},
      {"a name with spaces inside is the rest of the line", "child pig 20 girl Anne Marie\n",
       "6 20 girl Anne Marie;", "20 girl", progress::Keep::OneYear, ""},
      {"an unknown picture", "child cat 20 girl Leo\nchild owl 20 boy Mia\n", "0 20 boy Mia;",
       "20 girl", progress::Keep::OneYear, "line 1: no such picture"},
      {"a range the game has not", "child owl 15 girl Leo\n", "", "20 girl",
       progress::Keep::OneYear, "line 1: a child is: child PICTURE 10|20 girl|boy NAME"},
      {"a name twice", "child owl 20 girl Leo\nchild fox 10 boy Leo\n", "0 20 girl Leo;", "20 girl",
       progress::Keep::OneYear, "line 2: that name is there twice"},
      {"no name", "child owl 20 girl\n", "", "20 girl", progress::Keep::OneYear,
       "line 1: it is empty"},
      {"a control character in a name", "child owl 20 girl Le\x1bo\n", "", "20 girl",
       progress::Keep::OneYear, "line 1: it holds a control character"},
      {"a ninth child",
       "child owl 20 girl A\nchild owl 20 girl B\nchild owl 20 girl C\nchild owl 20 girl D\n"
       "child owl 20 girl E\nchild owl 20 girl F\nchild owl 20 girl G\nchild owl 20 girl H\n"
       "child owl 20 girl I\n",
       "0 20 girl A;0 20 girl B;0 20 girl C;0 20 girl D;0 20 girl E;0 20 girl F;0 20 girl G;0 20 "
       "girl H;",
       "20 girl", progress::Keep::OneYear, "line 9: more than 8 children"},
      {"a keep of no length, then garbage", "keep 2w\n\x01\x02 binary\nplayer 10 boy extra\n", "",
       "20 girl", progress::Keep::OneYear, "line 1: keep is 3m, 1y or always"},
      {"a foreign line", "<html>\n", "", "20 girl", progress::Keep::OneYear,
       "line 1: not a line of the children file"},
  };
  // SCOPED_TRACE labels any failure with the case name, since all cases share one loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a non-empty value proves ParseChildren clears the problem when the text is
    // fine, not just that it leaves it alone.
    std::string problem = "left over";
    progress::Children children = progress::ParseChildren(c.text, &problem);
    std::string got;
    // Rebuilds the children in the same "picture range gender name;" shape as the expected column,
    // so one string comparison covers order and every field.
    for (const progress::Child& child : children.children) {
      got += std::to_string(child.picture) + " " + std::to_string(child.choices.range) +
             (child.choices.boy ? " boy " : " girl ") + child.name + ";";
    }
    EXPECT_EQ(got, c.children);
    EXPECT_EQ(std::to_string(children.unnamed.range) + (children.unnamed.boy ? " boy" : " girl"),
              c.unnamed);
    EXPECT_EQ(children.keep, c.keep);
    EXPECT_EQ(problem, c.problem);
  }
}

// Each test gets its own folder under the temp directory, removed before and after. path_ sits two
// folders below it, so writing must create those folders itself.
class ChildrenFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs that happen at the same time from sharing a folder.
    dir_ = fs::temp_directory_path() / ("childrenfile-" + std::to_string(getpid()));
    // Clears anything left by an earlier run that had the same process id.
    fs::remove_all(dir_);
    path_ = dir_ / "state/nubbo123/children.txt";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A sample with non-default values everywhere; the second name holds a comma and quotes, so
  // writing and reading back must keep such characters intact.
  static progress::Children Two() {
    progress::Children children;
    children.keep = progress::Keep::Always;
    children.unnamed = {10, true};
    children.children.push_back({"Leo", 1, {10, true}});
    children.children.push_back({"Mia, the \"elder\"", 4, {20, false}});
    return children;
  }

  fs::path dir_;
  fs::path path_;
};

// A "scan" line gives switch settings to the child on the line just before it; comment lines do
// not count as a line between them. Each case is then written out and read back, and the settings
// must come back unchanged even when the parse stopped at a problem.
TEST(ChildrenFile, AChildsSwitchSettingsFollowTheirLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string switches;  // "name=words;" each child with some
    const char* problem;
  };
  const Case cases[] = {
      {"after its child", "child owl 20 girl Leo\nscan mode=two speed=1.5\nchild fox 20 boy Mia\n",
       "Leo=mode=two speed=1.5;", ""},
      {"a comment between is no line", "child owl 20 girl Leo\n# his\nscan mode=one\n",
       "Leo=mode=one;", ""},
      {"before any child", "scan mode=two\nchild owl 20 girl Leo\n", "",
       "line 1: scan follows the line of its child"},
      {"after a child that could not be read", "child cat 20 girl Leo\nscan mode=two\n", "",
       "line 1: no such picture"},
      {"twice", "child owl 20 girl Leo\nscan mode=two\nscan mode=one\n", "Leo=mode=two;",
       "line 3: scan follows the line of its child"},
      {"words that are no settings", "child owl 20 girl Leo\nscan mode=two; rm -rf\n", "",
       "line 2: scan is followed by the child's switch settings"},
      {"nothing", "child owl 20 girl Leo\nscan\n", "",
       "line 2: scan is followed by the child's switch settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts empty here: only the exact problem text matters, not whether it was cleared.
    std::string problem;
    progress::Children children = progress::ParseChildren(c.text, &problem);
    std::string got;
    for (const progress::Child& child : children.children) {
      if (!child.switches.empty()) got += child.name + "=" + child.switches + ";";
    }
    EXPECT_EQ(got, c.switches);
    EXPECT_EQ(problem, c.problem);
    // Written and read back, the same.
    std::string again;
    // Whatever was kept from damaged text must format into text that parses with no problem at
    // all.
    progress::Children read = progress::ParseChildren(progress::FormatChildren(children), &again);
    EXPECT_EQ(again, "");
    ASSERT_EQ(read.children.size(), children.children.size());
    for (std::size_t i = 0; i < read.children.size(); i++) {
      EXPECT_EQ(read.children[i].switches, children.children[i].switches);
    }
  }
  // These four calls pin down SwitchWordsFit: 401 characters, a double space and a capital letter
  // are each refused, and two lower-case key=value words pass.
  EXPECT_FALSE(progress::SwitchWordsFit(std::string(401, 'a')));
  EXPECT_FALSE(progress::SwitchWordsFit("mode=two  speed=2"));
  EXPECT_FALSE(progress::SwitchWordsFit("Mode=two"));
  EXPECT_TRUE(progress::SwitchWordsFit("mode=two speed=0.5"));
}

// A fresh write must make the folder owner-only (0700) and the file owner read/write (0600). It
// must leave no temporary file beside it, and the file must read back to the same formatted text.
TEST_F(ChildrenFiles, WrittenWholeInAPrivateFolderAndReadBack) {
  std::string why;
  // The third argument is false here; the damaged-file test passes true after reading a file that
  // had a problem.
  ASSERT_TRUE(progress::WriteChildrenFile(path_.string(), Two(), false, &why)) << why;
  struct stat info {};
  ASSERT_EQ(stat(path_.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Exactly one entry in the folder means any file used while writing was renamed or removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(path_.parent_path()), fs::directory_iterator()), 1)
      << "the new file beside it is gone";

  progress::Children read;
  std::string problem;
  ASSERT_TRUE(progress::ReadChildrenFile(path_.string(), &read, &problem)) << problem;
  EXPECT_EQ(problem, "");
  // Comparing the formatted text compares every field at once, keep, unnamed and switches
  // included.
  EXPECT_EQ(progress::FormatChildren(read), progress::FormatChildren(Two()));
  ASSERT_EQ(read.children.size(), 2u);
  EXPECT_EQ(read.children[1].name, "Mia, the \"elder\"");
  EXPECT_EQ(read.keep, progress::Keep::Always);
}

// A missing file counts as success. The output is reset, not merged: read starts as Two() and must
// end with no children and a value-initialised unnamed player.
TEST_F(ChildrenFiles, AMissingFileIsNoChildrenAndNoProblem) {
  progress::Children read = Two();
  std::string problem = "left over";
  EXPECT_TRUE(progress::ReadChildrenFile(path_.string(), &read, &problem));
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(read.children.empty());
  EXPECT_EQ(read.unnamed, progress::Choices{});
}

// Each kind of non-file makes reading fail with its own message and leaves the output with no
// children. After that, a write over a symbolic link must replace the link and leave its target
// untouched.
TEST_F(ChildrenFiles, WhatIsNoChildrenFileIsRefusedAndLeftAsItWas) {
  fs::create_directories(path_.parent_path());
  // Owner-only permissions, so the folder check (see AFolderOpenToOthers) does not refuse these
  // cases first.
  fs::permissions(path_.parent_path(), fs::perms::owner_all);
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas capture anything.
    void (*make)(const fs::path& path);
    const char* problem;
  };
  const Case cases[] = {
      {"a link", [](const fs::path& path) { fs::create_symlink("/etc/passwd", path); },
       "it is a symbolic link"},
      {"a folder", [](const fs::path& path) { fs::create_directory(path); },
       "it is not a regular file"},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "it is not a regular file"},
      {"too large",
       [](const fs::path& path) {
         // One byte over the limit, the smallest size that must be refused.
         std::ofstream(path) << std::string(progress::kMaxChildrenFileBytes + 1, '#');
       },
       "it is larger than a children file can be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all rather than remove, because the folder case leaves a directory at path_.
    fs::remove_all(path_);
    c.make(path_);
    // Starting from Two() makes the clearing of children on failure visible.
    progress::Children read = Two();
    std::string problem;
    EXPECT_FALSE(progress::ReadChildrenFile(path_.string(), &read, &problem));
    EXPECT_EQ(problem, c.problem);
    EXPECT_TRUE(read.children.empty());
  }
  // Writing replaces the link itself, never the file it points to.
  fs::remove_all(path_);
  // The target lies outside the state folder, so any write through the link would show up as
  // changed content there.
  fs::path target = dir_ / "target.txt";
  std::ofstream(target) << "not ours";
  fs::create_symlink(target, path_);
  std::string why;
  ASSERT_TRUE(progress::WriteChildrenFile(path_.string(), Two(), false, &why)) << why;
  EXPECT_EQ(ReadFile(target), "not ours");
  EXPECT_FALSE(fs::is_symlink(path_));
}

// A folder open to group and others (0777) makes the write fail before any file is created.
TEST_F(ChildrenFiles, AFolderOpenToOthersIsRefused) {
  fs::create_directories(path_.parent_path());
  fs::permissions(path_.parent_path(),
                  fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  std::string why;
  EXPECT_FALSE(progress::WriteChildrenFile(path_.string(), Two(), false, &why));
  EXPECT_NE(why.find("is open to others"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(path_));
}

// Each damaged file is kept, under the next free number: a second never writes over the first.
TEST_F(ChildrenFiles, EveryDamagedFileIsKeptAsideWhenWrittenOver) {
  fs::create_directories(path_.parent_path());
  fs::permissions(path_.parent_path(), fs::perms::owner_all);
  // Each text has a good first line and a bad second one, so reading succeeds with a problem and
  // keeps one child. Writing over it must first copy the damaged text aside.
  const std::string damaged[] = {"child owl 20 girl Leo\nchild ??? what\n",
                                 "child owl 20 girl Leo\nkeep forever\n",
                                 "child fox 10 boy Mia\nplayer 30 girl\n"};
  const char* problems[] = {"line 2: no such picture", "line 2: keep is 3m, 1y or always",
                            "line 2: player is followed by 10 or 20 and girl or boy"};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    std::ofstream(path_) << damaged[i];
    progress::Children read;
    std::string problem;
    ASSERT_TRUE(progress::ReadChildrenFile(path_.string(), &read, &problem));
    EXPECT_EQ(problem, problems[i]);
    ASSERT_EQ(read.children.size(), 1u);
    std::string why;
    if (i < 2) {
      // Passing true after a damaged read makes the old text go to .damaged, then .damaged.1 (see
      // the checks after the loop).
      ASSERT_TRUE(progress::WriteChildrenFile(path_.string(), read, true, &why)) << why;
    } else {
      // A change into the file as it is keeps it aside the same way.
      progress::Children now;
      // ChangeChildrenFile reads the file, hands the children to the lambda, writes when it
      // returns true, and reports the result in now. Here it also keeps the damaged text aside, as
      // .damaged.2.
      ASSERT_EQ(progress::ChangeChildrenFile(
                    path_.string(),
                    [](progress::Children* children) {
                      children->keep = progress::Keep::Always;
                      return true;
                    },
                    &now, &why),
                progress::ChildrenChange::kWritten)
          << why;
      EXPECT_EQ(now.keep, progress::Keep::Always);
    }
    // Reading again with no problem shows the write replaced the damaged text.
    ASSERT_TRUE(progress::ReadChildrenFile(path_.string(), &read, &problem));
    EXPECT_EQ(problem, "");
    EXPECT_EQ(read.children.size(), 1u);
  }
  // The first copy takes the plain ".damaged" name and later ones are numbered from 1, so none
  // overwrites another.
  EXPECT_EQ(ReadFile(path_.string() + ".damaged"), damaged[0]);
  EXPECT_EQ(ReadFile(path_.string() + ".damaged.1"), damaged[1]);
  EXPECT_EQ(ReadFile(path_.string() + ".damaged.2"), damaged[2]);
  // A file that cannot be read at all is never written over.
  fs::remove(path_);
  // A directory at the path is refused for reading, so the change fails and nothing replaces it.
  fs::create_directory(path_);
  progress::Children now;
  std::string why;
  EXPECT_EQ(progress::ChangeChildrenFile(
                path_.string(), [](progress::Children*) { return true; }, &now, &why),
            progress::ChildrenChange::kFailed);
  EXPECT_EQ(why, "it cannot be read (it is not a regular file)");
  EXPECT_TRUE(fs::is_directory(path_));
}

// Games that run at once each change the file as it is on the disk, one at a time: four
// processes each add a child of their own and keep changing its choices (and the unnamed
// player's, and the keep setting), and no child and no last choice is lost.
TEST_F(ChildrenFiles, GamesAtOnceLoseNoChildAndNoChoice) {
  // Each of the four forked processes makes kChanges + 1 changes, because the loop runs i from 0
  // to kChanges inclusive.
  constexpr int kGames = 4;
  constexpr int kChanges = 80;
  fs::create_directories(path_.parent_path());
  fs::permissions(path_.parent_path(), fs::perms::owner_all);
  std::vector<pid_t> games;
  for (int game = 0; game < kGames; game++) {
    // The parent only records pids; each child process runs its own loop and leaves through _exit.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid > 0) {
      games.push_back(pid);
      continue;
    }
    const std::string name = "Child " + std::to_string(game);
    bool fine = true;
    // A game stops at its first change that is not kWritten, and its exit status reports that.
    for (int i = 0; i <= kChanges && fine; i++) {
      progress::Children now;
      std::string why;
      fine = progress::ChangeChildrenFile(
                 path_.string(),
                 [&](progress::Children* children) {
                   // The first change adds this game's child with the lowest free picture. Later
                   // changes find it by name, even if another game wrote in between.
                   if (children->Find(name) == nullptr)
                     children->children.push_back({name, progress::FreePicture(*children), {}});
                   // Its last change: 1-10 for the even games, the boy for the odd ones.
                   bool last = i == kChanges;
                   // Before the last change the choices alternate: even i gives {10, boy}, odd i
                   // gives {20, girl}. At the last change, game 1 gets {20, true} and game 2 gets
                   // {10, false}.
                   children->Find(name)->choices = {
                       last ? (game % 2 == 0 ? 10 : 20) : 10 + 10 * (i % 2),
                       last ? game % 2 == 1 : i % 2 == 0};
                   // Game 0 writes 20 on every change and 10 only at the end. A final 10 shows
                   // that no other game wrote back an older copy after game 0 finished.
                   if (game == 0) children->unnamed.range = last ? 10 : 20;
                   // Only game 1's last change sets the keep, so any other value at the end means
                   // a stale write undid it.
                   if (game == 1 && last) children->keep = progress::Keep::ThreeMonths;
                   return true;
                 },
                 &now, &why) == progress::ChildrenChange::kWritten;
    }
    // _exit skips the child process's return into gtest, which would run TearDown (deleting the
    // shared folder) and then the remaining tests.
    _exit(fine ? 0 : 1);
  }
  // Exit status 0 means every change in that process came back kWritten.
  for (pid_t pid : games) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  progress::Children read;
  std::string problem;
  ASSERT_TRUE(progress::ReadChildrenFile(path_.string(), &read, &problem));
  EXPECT_EQ(problem, "");
  ASSERT_EQ(read.children.size(), static_cast<std::size_t>(kGames))
      << progress::FormatChildren(read);
  for (int game = 0; game < kGames; game++) {
    const progress::Child* child = read.Find("Child " + std::to_string(game));
    ASSERT_NE(child, nullptr) << game;
    EXPECT_EQ(child->choices, (progress::Choices{game % 2 == 0 ? 10 : 20, game % 2 == 1})) << game;
  }
  EXPECT_EQ(read.unnamed.range, 10);
  EXPECT_EQ(read.keep, progress::Keep::ThreeMonths);
  EXPECT_EQ(std::distance(fs::directory_iterator(path_.parent_path()), fs::directory_iterator()), 1)
      << "a new file is left beside it";
}

// The shared table of names (the page's tests read it too), its \u{XXXX} written out.
std::vector<std::vector<std::string>> NameTable() {
  std::vector<std::vector<std::string>> rows;
  std::istringstream text(ReadFile(NUBBO_NAMES_TABLE));
  for (std::string line; std::getline(text, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Starts with one empty field so the first characters have somewhere to go; each tab opens the
    // next field.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); i++) {
      if (line[i] == '\t') {
        fields.emplace_back();
      } else if (line.compare(i, 3, "\\u{") == 0) {
        std::size_t end = line.find('}', i);
        unsigned code = std::stoul(line.substr(i + 3, end - i - 3), nullptr, 16);
        std::string& out = fields.back();
        // UTF-8 length by code point: below 0x80 one byte, below 0x800 two, below 0x10000 three,
        // otherwise four.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | code >> 6);
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
          out += static_cast<char>(0xE0 | code >> 12);
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xF0 | code >> 18);
          out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        // Moves to the closing brace so the loop's i++ resumes just after it.
        i = end;
      } else {
        fields.back() += line[i];
      }
    }
    // A row without exactly three fields fails the test and is left out of the result.
    EXPECT_EQ(fields.size(), 3u) << line;
    if (fields.size() == 3) rows.push_back(fields);
  }
  return rows;
}

// Names are one child's after canonical normalisation and without case; a name that would show
// as another (turned around, or with a character that shows as nothing) is refused.
TEST(ChildrenFile, NamesThatLookAlikeAreOneChildOrRefused) {
  const auto rows = NameTable();
  // More than 20 rows shows the table was found and read; an empty or missing file would otherwise
  // pass with nothing checked.
  ASSERT_GT(rows.size(), 20u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0] + " " + row[1] + " " + row[2]);
    if (row[0] == "same" || row[0] == "different") {
      EXPECT_EQ(progress::SameName(row[1], row[2]), row[0] == "same");
      EXPECT_EQ(progress::ChildNameProblem(row[1]), nullptr);
      EXPECT_EQ(progress::ChildNameProblem(row[2]), nullptr);
      // The second is not added beside the first, in a file as on the desktop.
      progress::Children children;
      children.children.push_back({row[1], 0, {}});
      EXPECT_EQ(children.Find(row[2]) != nullptr, row[0] == "same");
      std::string problem;
      progress::ParseChildren("child owl 20 girl " + row[1] + "\nchild fox 10 boy " + row[2] + "\n",
                              &problem);
      EXPECT_EQ(problem, row[0] == "same" ? "line 2: that name is there twice" : "");
    } else {
      ASSERT_EQ(row[0], "refused");
      const char* problem = progress::ChildNameProblem(row[1]);
      ASSERT_NE(problem, nullptr);
      // The third field says which refusal is expected: "direction" or, for anything else, the
      // invisible-character message.
      EXPECT_STREQ(problem, row[2] == "direction"
                                ? "it holds a character that changes the direction of text"
                                : "it holds an invisible character");
      // A row of the record that names them is not one the game wrote.
      EXPECT_EQ(
          progress::ParseRecord("2024-01-01 10:00:00,1,3,3,1," + row[1] + "\n", 19723LL * 86400)
              .skipped,
          1);
    }
  }
}

// FreePicture returns the lowest picture index no child uses: 0 when there are none, 1 when 0 and
// 2 are taken, and 0 again once every index up to kAnimalCount - 1 is taken.
TEST(ChildrenFile, ANewChildGetsAPictureNoOtherHas) {
  progress::Children children;
  EXPECT_EQ(progress::FreePicture(children), 0);
  children.children.push_back({"A", 0, {}});
  children.children.push_back({"B", 2, {}});
  EXPECT_EQ(progress::FreePicture(children), 1);
  for (int i = 0; i < progress::kAnimalCount; i++) children.children.push_back({"x", i, {}});
  EXPECT_EQ(progress::FreePicture(children), 0);
}

}  // namespace
