// The children file: reading it without trusting it, and writing it whole.
#include "progress/children.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/folders.h"
#include "files/safefile.h"
#include "progress/progress.h"

namespace progress {

namespace {

// The next word of `line` (up to a space), taken off its front.
std::string_view Word(std::string_view* line) {
  // Takes everything up to the first space and leaves what follows it, so "owl 20 girl Mia" gives
  // "owl" and leaves "20 girl Mia". With no space the whole line is the word and the line is left
  // empty. Two spaces in a row give an empty word.
  std::size_t space = line->find(' ');
  std::string_view word = line->substr(0, space);
  *line = space == std::string_view::npos ? std::string_view{} : line->substr(space + 1);
  return word;
}

// Takes exactly two words and leaves the rest of the line to the caller, which for a child line is
// the name. On false, `choices` is left as it was.
bool ParseChoices(std::string_view* line, Choices* choices) {
  std::string_view range = Word(line), gender = Word(line);
  if ((range != "10" && range != "20") || (gender != "girl" && gender != "boy")) return false;
  choices->range = range == "10" ? 10 : 20;
  choices->boy = gender == "boy";
  return true;
}

std::string FormatChoices(const Choices& choices) {
  return std::to_string(choices.range) + (choices.boy ? " boy" : " girl");
}

}  // namespace

// Looks the period up in kKeepPeriods, so "1y" gives 366 × 86400 = 31,622,400 seconds. Always, and
// any value not in the table, gives 0.
long long KeptSeconds(Keep keep) {
  for (const KeepPeriod& period : kKeepPeriods) {
    if (period.keep == keep) return period.days * kDaySeconds;
  }
  return 0;
}

// A value not in kKeepPeriods is written as "always".
const char* KeepWord(Keep keep) {
  for (const KeepPeriod& period : kKeepPeriods) {
    if (period.keep == keep) return period.word;
  }
  return "always";
}

bool ParseKeep(std::string_view word, Keep* keep) {
  for (const KeepPeriod& period : kKeepPeriods) {
    if (word == period.word) {
      *keep = period.keep;
      return true;
    }
  }
  return false;
}

// A linear search over at most kMaxChildren entries, comparing names with SameName rather than
// byte for byte.
Child* Children::Find(std::string_view name) {
  for (Child& child : children) {
    if (SameName(child.name, name)) return &child;
  }
  return nullptr;
}

// An empty name means the unnamed player. A name that matches no child gives null, never the
// unnamed player's choices.
Choices* Children::ChoicesOf(std::string_view name) {
  if (name.empty()) return &unnamed;
  Child* child = Find(name);
  return child ? &child->choices : nullptr;
}

Practice* Children::PracticeOf(std::string_view name) {
  if (name.empty()) return &unnamed_practice;
  Child* child = Find(name);
  return child ? &child->practice : nullptr;
}

// The end checks and `last != ' '` together forbid leading, trailing and doubled spaces, so
// "mode=two  speed=2" fails at its second space. Empty words fail too, which FormatChildren relies
// on to leave out a scan line.
bool SwitchWordsFit(std::string_view words) {
  if (words.empty() || words.size() > 400 || words.front() == ' ' || words.back() == ' ')
    return false;
  char last = 0;
  for (char c : words) {
    bool fits = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '=' ||
                (c == ' ' && last != ' ');
    if (!fits) return false;
    last = c;
  }
  return true;
}

// Reads line by line and skips each bad line. `number` counts every line, blank and comment lines
// included, so the line named in `problem` matches the file as a text editor shows it.
Children ParseChildren(std::string_view text, std::string* problem) {
  Children children;
  problem->clear();
  int number = 0;
  bool after_child = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line with no newline is still read.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    number++;
    // Lines ending in "\r\n" are read the same as lines ending in "\n".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::string_view rest = line;
    std::string_view kind = Word(&rest);
    const char* why = nullptr;
    if (kind == "keep") {
      // ParseKeep compares the whole rest of the line, so "keep 1y extra" is refused.
      if (!ParseKeep(rest, &children.keep)) why = "keep is 3m, 1y or always";
    } else if (kind == "player") {
      Choices choices;
      if (!ParseChoices(&rest, &choices) || !rest.empty()) {
        why = "player is followed by 10 or 20 and girl or boy";
      } else {
        children.unnamed = choices;
      }
    } else if (kind == "scan") {
      // A scan line is taken only directly after an accepted child or scan line. Because
      // after_child stays true after a scan, a second scan for the same child is refused by the
      // non-empty switches check.
      if (!after_child || !children.children.back().switches.empty()) {
        why = "scan follows the line of its child";
      } else if (!SwitchWordsFit(rest)) {
        why = "scan is followed by the child's switch settings";
      } else {
        children.children.back().switches = rest;
      }
    } else if (kind == "child") {
      Child child;
      std::string_view animal = Word(&rest);
      // The value -1 means no animal matched; any match in the loop replaces it.
      child.picture = -1;
      for (int i = 0; i < kAnimalCount; i++) {
        if (animal == kAnimals[i]) child.picture = i;
      }
      if (child.picture < 0) {
        why = "no such picture";
      } else if (!ParseChoices(&rest, &child.choices)) {
        why = "a child is: child PICTURE 10|20 girl|boy NAME";
      } else if (const char* name_problem = ChildNameProblem(rest)) {
        why = name_problem;
      } else if (children.Find(rest) != nullptr) {
        why = "that name is there twice";
      } else if (children.children.size() >= kMaxChildren) {
        why = "more than 8 children";
      } else {
        child.name = rest;
        children.children.push_back(child);
      }
    } else if (kind == "practice") {
      Practice practice;
      std::string_view numbers = Word(&rest), order = Word(&rest);
      // The child is looked up among the lines read so far, so a practice line has to follow its
      // child's line. An empty name gives the unnamed player.
      Practice* of = children.PracticeOf(rest);
      if (!ParseNumberSet(numbers, &practice.numbers) || (order != "plain" && order != "missed")) {
        why = "practice is: practice NUMBERS|all plain|missed NAME";
      } else if (of == nullptr) {
        why = "practice names no child above it";
      } else {
        practice.missed_first = order == "missed";
        *of = practice;
      }
    } else {
      why = "not a line of the children file";
    }
    // Only the first bad line is reported; later ones are skipped without a word.
    if (why != nullptr && problem->empty())
      *problem = "line " + std::to_string(number) + ": " + why;
    // A scan line belongs to the child read on the line before it, and only to one read whole.
    after_child = why == nullptr && (kind == "child" || kind == "scan");
  }
  return children;
}

// Writes keep, then player, then each child with its scan line, and only then all the practice
// lines. That order means ParseChildren already knows every child when it reaches that child's
// practice line.
std::string FormatChildren(const Children& children) {
  std::string text =
      "# Nubbo 123: the children who play here, and what each chose in the menu last time.\n"
      "# Written by nubbo123; each child: child PICTURE RANGE GIRL-OR-BOY NAME, then\n"
      "# scan SETTINGS when they play by switches.\n";
  text += std::string("keep ") + KeepWord(children.keep) + "\n";
  text += "player " + FormatChoices(children.unnamed) + "\n";
  for (const Child& child : children.children) {
    text += "child " + std::string(kAnimals[child.picture]) + " " + FormatChoices(child.choices) +
            " " + child.name + "\n";
    // Switch words that are empty, or that would not be read back, are left out.
    if (SwitchWordsFit(child.switches)) text += "scan " + child.switches + "\n";
  }
  auto practice_line = [&](const Practice& practice, const std::string& name) {
    // The default practice (numbers 0, meaning all, taken plain) writes no line, and reading no
    // line gives that default back.
    if (practice == Practice{}) return;
    text += "practice " + NumberSetText(practice.numbers) +
            (practice.missed_first ? " missed" : " plain") + (name.empty() ? "" : " " + name) +
            "\n";
  };
  practice_line(children.unnamed_practice, "");
  for (const Child& child : children.children) practice_line(child.practice, child.name);
  return text;
}

std::string ChildrenPath() {
  files::UserFolder folder = files::FindUserFolder(files::UserBase::kState);
  // An empty path makes WriteChildrenFile and ChangeChildrenFile fail with the state folder's
  // why_none.
  return folder.path.empty() ? std::string() : folder.path + "/children.txt";
}

namespace {

// Reads the children file `name` in the open folder. As ReadChildrenFile says.
bool ReadIn(int folder, const std::string& name, Children* children, std::string* problem) {
  *children = Children{};
  problem->clear();
  // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK keeps the open from waiting on a
  // FIFO before fstat refuses it.
  files::Descriptor file(
      openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) {
    // A missing file gives defaults and an empty problem.
    if (errno == ENOENT) return true;
    *problem = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *problem = "it is not a regular file";
    return false;
  }
  if (info.st_size > kMaxChildrenFileBytes) {
    *problem = "it is larger than a children file can be";
    return false;
  }
  // The file's size at fstat is read with pread, retried on EINTR. If the file is shorter by then,
  // the text is cut to what was read.
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = pread(file.fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  *children = ParseChildren(text, problem);
  return true;
}

// Keeps the file `name` aside under the first free name of children.txt.damaged,
// children.txt.damaged.1, ...: an earlier kept copy is never written over.
bool KeepDamaged(int folder, const std::string& name, std::string* why) {
  // Tries children.txt.damaged, then .damaged.1 up to .damaged.999.
  for (int n = 0; n < 1000; n++) {
    std::string kept = name + ".damaged" + (n == 0 ? std::string() : "." + std::to_string(n));
    // A second name for the same file, made only where there is none yet; the new file then
    // takes the first name's place.
    if (linkat(folder, name.c_str(), folder, kept.c_str(), 0) == 0 || errno == ENOENT) return true;
    if (errno != EEXIST) break;
  }
  *why = std::string("cannot keep the damaged file aside: ") + std::strerror(errno);
  return false;
}

bool WriteIn(int folder, const std::string& name, const Children& children, bool keep_damaged,
             std::string* why) {
  if (keep_damaged && !KeepDamaged(folder, name, why)) return false;
  // A new file of a name no one else uses, made here (never through a link), then renamed over.
  std::string temp = "." + name + "." + std::to_string(getpid()) + ".new";
  files::Descriptor file(
      openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  const std::string text = FormatChildren(children);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(file.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so the name never points at a half-written file.
  bool whole = done == text.size() && fsync(file.fd) == 0;
  int error = errno;
  if (!whole || renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
    // When the write was whole, the failure came from renameat, so its errno is the one reported.
    if (whole) error = errno;
    unlinkat(folder, temp.c_str(), 0);
    *why = std::strerror(error != 0 ? error : ENOSPC);
    return false;
  }
  return true;
}

}  // namespace

bool ReadChildrenFile(const std::string& path, Children* children, std::string* problem) {
  *children = Children{};
  problem->clear();
  std::string name;
  files::Descriptor folder(OpenRecordFolder(path, Folder::Private, false, &name, problem));
  if (folder.fd < 0) {
    // A folder that cannot be opened because something is missing counts as no file: defaults and
    // no problem.
    if (errno != ENOENT) return false;
    problem->clear();
    return true;
  }
  return ReadIn(folder.fd, name, children, problem);
}

bool WriteChildrenFile(const std::string& path, const Children& children, bool keep_damaged,
                       std::string* why) {
  if (path.empty()) {
    *why = files::FindUserFolder(files::UserBase::kState).why_none;
    return false;
  }
  std::string name;
  files::Descriptor folder(OpenRecordFolder(path, Folder::Private, true, &name, why));
  if (folder.fd < 0) return false;
  LockFolder(folder.fd);  // as ChangeChildrenFile
  return WriteIn(folder.fd, name, children, keep_damaged, why);
}

ChildrenChange ChangeChildrenFile(const std::string& path,
                                  const std::function<bool(Children*)>& change, Children* children,
                                  std::string* why) {
  *children = Children{};
  why->clear();
  if (path.empty()) {
    *why = files::FindUserFolder(files::UserBase::kState).why_none;
    return ChildrenChange::kFailed;
  }
  std::string name;
  files::Descriptor folder(OpenRecordFolder(path, Folder::Private, true, &name, why));
  if (folder.fd < 0) return ChildrenChange::kFailed;
  // A folder that takes no lock (some network file systems) is changed as it was before there
  // was one: the file is still read just before it is written.
  LockFolder(folder.fd);
  std::string problem;
  // A file that cannot be read is never written over.
  if (!ReadIn(folder.fd, name, children, &problem)) {
    *why = "it cannot be read (" + problem + ")";
    return ChildrenChange::kFailed;
  }
  // When `change` declines, the file on disk is left untouched.
  if (!change(children)) return ChildrenChange::kUnchanged;
  // A file that was read but had bad lines is kept aside first, because the rewrite drops those
  // lines.
  if (!WriteIn(folder.fd, name, *children, !problem.empty(), why)) return ChildrenChange::kFailed;
  return ChildrenChange::kWritten;
}

// For example, with owl and bear taken this gives 1 (fox). When every animal is taken it gives 0.
int FreePicture(const Children& children) {
  for (int picture = 0; picture < kAnimalCount; picture++) {
    bool taken = false;
    for (const Child& child : children.children) taken = taken || child.picture == picture;
    if (!taken) return picture;
  }
  return 0;
}

}  // namespace progress
