// The tracker, the row format and the file the rows are appended to.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/folders.h"
#include "files/safefile.h"
#include "game/nubbo1.h"
#include "progress/progress.h"

namespace progress {

void Tracker::KeyRead(long long now) {
  key_time_ = now;
  have_key_ = true;
}

std::optional<Row> Tracker::ClipStarted(int clip, const GameState& state, long long now) {
  if (clip >= 0 && clip < 20) {
    number_word_ = clip + 1;
    return std::nullopt;
  }
  if (clip == kClipPromptOne || clip == kClipPromptThree) {
    number_word_ = 0;  // a new turn: its number is still to come
    return std::nullopt;
  }
  bool praise = clip == kClipShortPraise;
  // Exercise one's and three's correction begins with clip 24 and goes on with 25; exercise two
  // corrects with 25 alone.
  bool correction = state.option == 2 ? clip == kClipWrongSecond : clip == kClipWrongFirst;
  if (state.option < 1 || state.option > 3 || (!praise && !correction)) return std::nullopt;

  Row row;
  row.time = have_key_ ? key_time_ : now;
  row.exercise = state.option;
  row.answer = state.input_number;
  row.right = praise;
  // Exercise three never says how many cats there were; a right count tells it.
  if (state.option == 3) {
    row.asked = praise ? state.input_number : 0;
  } else {
    row.asked = number_word_;
  }
  number_word_ = 0;
  have_key_ = false;
  return row;
}

std::string FormatRow(const Row& row) {
  std::time_t seconds = static_cast<std::time_t>(row.time);
  std::tm local{};
  char time_text[64] = "";
  if (localtime_r(&seconds, &local) != nullptr) {
    // A space between date and time: spreadsheets read it as a date and time.
    std::snprintf(time_text, sizeof time_text, "%04d-%02d-%02d %02d:%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
  }
  char line[128];
  char asked[16] = "";
  if (row.asked > 0) std::snprintf(asked, sizeof asked, "%d", row.asked);
  std::snprintf(line, sizeof line, "%s,%d,%s,%d,%d,", time_text, row.exercise, asked, row.answer,
                row.right ? 1 : 0);
  return line + CsvField(row.child);
}

bool CsvNeedsGuard(std::string_view text) {
  // What a spreadsheet would start a formula with, and the guard's own mark, so that a name that
  // really begins with one reads back as it was.
  return !text.empty() &&
         std::string_view("=+-@\t\r'").find(text.front()) != std::string_view::npos;
}

std::string CsvField(std::string_view text) {
  bool guard = CsvNeedsGuard(text);
  if (!guard && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = guard ? "\"'" : "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

bool ParseCsvField(std::string_view field, std::string* text) {
  text->clear();
  if (field.empty() || field.front() != '"') {
    if (field.find_first_of("\"\r\n,") != std::string_view::npos) return false;
    *text = field;
    return true;
  }
  if (field.size() < 2 || field.back() != '"') return false;
  field = field.substr(1, field.size() - 2);
  for (std::size_t i = 0; i < field.size(); i++) {
    if (field[i] == '"' && (i + 1 == field.size() || field[++i] != '"')) return false;
    *text += field[i];
  }
  // The guard CsvField put before a cell a spreadsheet would run.
  if (!text->empty() && text->front() == '\'') text->erase(0, 1);
  return true;
}

std::string DefaultPath() {
  files::UserFolder folder = files::FindUserFolder(files::UserBase::kState);
  return folder.path.empty() ? std::string() : folder.path + "/progress.csv";
}

namespace {

// Makes every missing folder above `path`, new ones 0700 (the record is the family's own).
bool MakeParents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace

int OpenRecordFolder(const std::string& path, Folder folder, bool create, std::string* name,
                     std::string* why) {
  std::size_t slash = path.rfind('/');
  std::string folder_path = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name->empty()) {
    *why = "it names a folder, not a file";
    errno = EISDIR;
    return -1;
  }
  if (create && !MakeParents(path)) {
    *why = std::strerror(errno);
    return -1;
  }
  if (folder == Folder::AsNamed) {
    int fd = open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) *why = std::strerror(errno);
    return fd;
  }
  // The folders above are the user's own arrangement; the record's own folder is checked.
  std::size_t above = folder_path.rfind('/');
  std::string parent_path = above == std::string::npos ? "."
                            : above == 0               ? "/"
                                                       : folder_path.substr(0, above);
  std::string leaf = above == std::string::npos ? folder_path : folder_path.substr(above + 1);
  files::Descriptor parent(open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  int fd = openat(parent.fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    struct stat link {};
    if (fstatat(parent.fd, leaf.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode)) {
      *why = "its folder " + folder_path + " is a symbolic link";
    } else if (error == ENOTDIR) {
      *why = "its folder " + folder_path + " is not a folder";
    } else {
      *why = std::strerror(error);
    }
    errno = error;
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
    *why = "its folder " + folder_path + " belongs to another user";
  } else if ((info.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(info.st_mode & 0777));
    *why = "its folder " + folder_path + " is open to others (mode " + mode + ", it must be 700)";
  } else {
    return fd;
  }
  close(fd);
  errno = EACCES;
  return -1;
}

bool LockFolder(int folder) {
  while (flock(folder, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void RecordFile::Fail(const std::string& why) {
  if (!failed_) {
    std::fprintf(stderr, "nubbo123: the record of answers is not kept: %s: %s\n", path_.c_str(),
                 why.c_str());
    std::fflush(stderr);
  }
  failed_ = true;
  waiting_.clear();
}

RecordFile::~RecordFile() {
  if (failed_ || waiting_.empty()) return;
  Write();
  if (!waiting_.empty()) {
    std::fprintf(
        stderr,
        "nubbo123: %zu %s of the record of answers could not be kept: there was no room in %s\n",
        waiting_.size(), waiting_.size() == 1 ? "answer" : "answers", path_.c_str());
  }
}

void RecordFile::Append(const Row& row) {
  if (failed_) return;
  if (path_.empty()) return Fail(files::FindUserFolder(files::UserBase::kState).why_none);
  waiting_.push_back(FormatRow(row) + "\n");
  if (waiting_.size() > kMaxWaiting) waiting_.erase(waiting_.begin());
  Write();
}

void RecordFile::Write() {
  std::string name, why;
  files::Descriptor folder(OpenRecordFolder(path_, folder_, true, &name, &why));
  if (folder.fd < 0) {
    if (NoRoom(errno)) return;  // a folder to make on a full disk: try again at the next row
    return Fail(why);
  }
  // Another game, or one dropping old rows, waits until these rows are in. (A folder that takes
  // no lock still takes the rows: appends of whole lines do not mix.)
  LockFolder(folder.fd);
  // Opened for each answer: a record forgotten while the game runs is started anew.
  files::Descriptor file(openat(folder.fd, name.c_str(),
                                O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                                0600));
  if (file.fd < 0) {
    if (NoRoom(errno)) return;
    return Fail(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
  }
  struct stat info {};
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return Fail("it is not a regular file");
  if (folder_ == Folder::Private && info.st_uid != geteuid())
    return Fail("it belongs to another user");

  std::string text;
  char last = '\n';
  if (info.st_size == 0) {
    text = std::string(kHeader) + "\n";
  } else if (pread(file.fd, &last, 1, info.st_size - 1) == 1 && last != '\n') {
    text = "\n";  // a line an older program left unfinished stays a line of its own
  }
  const std::size_t lead = text.size();
  for (const std::string& line : waiting_) text += line;

  // One write: with O_APPEND the lines land at the end, all of them or, on a full disk, the first
  // part. The whole lines of that part stay; a line cut short is taken back, so that no later row
  // is glued onto it (no other writer appends meanwhile: the lock is held).
  ssize_t wrote;
  do {
    wrote = write(file.fd, text.data(), text.size());
  } while (wrote < 0 && errno == EINTR);
  if (wrote == static_cast<ssize_t>(text.size())) {
    waiting_.clear();
    return;
  }
  int error = wrote < 0 ? errno : ENOSPC;
  if (wrote > 0) {
    std::size_t keep = 0;  // bytes of whole lines written (none of them when the lead was cut)
    std::size_t rows = 0;  // waiting rows among them
    if (static_cast<std::size_t>(wrote) >= lead) {
      keep = lead;
      for (const std::string& line : waiting_) {
        if (keep + line.size() > static_cast<std::size_t>(wrote)) break;
        keep += line.size();
        rows++;
      }
    }
    off_t end = lseek(file.fd, 0, SEEK_CUR);
    off_t cut = end - wrote + static_cast<off_t>(keep);
    if (end < wrote || (cut != end && ftruncate(file.fd, cut) != 0)) {
      return Fail(std::string("a row was cut short and could not be taken back: ") +
                  std::strerror(errno));
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(rows));
  }
  if (!NoRoom(error)) return Fail(std::strerror(error));
  if (!told_full_) {
    std::fprintf(
        stderr,
        "nubbo123: no room for the record of answers in %s (%s): the answers wait until there is\n",
        path_.c_str(), std::strerror(error));
    std::fflush(stderr);
    told_full_ = true;
  }
}

}  // namespace progress
