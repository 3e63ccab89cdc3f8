// The tracker, the row format and the file the rows are appended to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/folders.h"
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
    std::snprintf(time_text, sizeof time_text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  char line[128];
  char asked[16] = "";
  if (row.asked > 0) std::snprintf(asked, sizeof asked, "%d", row.asked);
  std::snprintf(line, sizeof line, "%s,%d,%s,%d,%d", time_text, row.exercise, asked, row.answer,
                row.right ? 1 : 0);
  return line;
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

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

RecordFile::~RecordFile() {
  if (fd_ >= 0) close(fd_);
}

void RecordFile::Fail(const std::string& why) {
  if (!failed_) {
    std::fprintf(stderr, "nubbo123: the record of answers is not kept: %s: %s\n", path_.c_str(),
                 why.c_str());
    std::fflush(stderr);
  }
  failed_ = true;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void RecordFile::Append(const Row& row) {
  if (failed_) return;
  if (fd_ < 0) {
    if (path_.empty()) return Fail(files::FindUserFolder(files::UserBase::kState).why_none);
    if (!MakeParents(path_)) return Fail(std::strerror(errno));
    fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd_ < 0) return Fail(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return Fail("it is not a regular file");
    if (info.st_size == 0 && !WriteAll(fd_, std::string(kHeader) + "\n")) {
      return Fail(std::strerror(errno));
    }
  }
  // One write a row: with O_APPEND the line lands whole at the end, or the write fails.
  if (!WriteAll(fd_, FormatRow(row) + "\n")) Fail(errno != 0 ? std::strerror(errno) : "short write");
}

}  // namespace progress
