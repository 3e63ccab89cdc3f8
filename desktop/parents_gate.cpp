// The gate before the parents' screen over the game (parents_gate.h).
#include "desktop/parents_gate.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "desktop/parents_look.h"
#include "desktop/screen.h"

namespace desktop::parents {

namespace {

// The question goes away by itself when nobody answers it: the child plays on.
constexpr unsigned kQuestionWaitMs = 30000;

const char* const kNumberWords[] = {"zero", "one", "two",   "three", "four",
                                    "five", "six", "seven", "eight", "nine"};

}  // namespace

bool GateOpens() {
  std::random_device seed;  // not the game's own random numbers: its turns stay as they would be
  std::mt19937 pick(seed());
  int digits[3];
  for (int& digit : digits) digit = static_cast<int>(pick() % 10);
  // The tests name the three digits (NUBBO_PARENTS_QUESTION=714); the question is asked all the
  // same.
  const char* fixed = std::getenv("NUBBO_PARENTS_QUESTION");
  if (fixed != nullptr && std::strlen(fixed) == 3 &&
      std::isdigit(static_cast<unsigned char>(fixed[0])) &&
      std::isdigit(static_cast<unsigned char>(fixed[1])) &&
      std::isdigit(static_cast<unsigned char>(fixed[2]))) {
    for (int i = 0; i < 3; ++i) digits[i] = fixed[i] - '0';
  }
  std::string question = std::string("Type ") + kNumberWords[digits[0]] + ", " +
                         kNumberWords[digits[1]] + ", " + kNumberWords[digits[2]];
  for (int typed = 0; typed <= 3; ++typed) {
    Background("For parents");
    Centred(8, question, kText);
    std::string shown;
    for (int i = 0; i < 3; ++i)
      shown += i < typed ? std::string(1, static_cast<char>('0' + digits[i])) + " " : "_ ";
    Centred(11, shown, kTitle);
    Centred(22, "Esc: back to the game", kDim);
    if (typed == 3) return true;
    int key = 0;
    do {
      key = ReadScreenKey(kQuestionWaitMs);
      // P repeats while the hand that held Ctrl+P leaves Ctrl first: it is passed over.
    } while (key == 'p' || key == 'P');
    if (key != '0' + digits[typed]) return false;
  }
  return true;
}

}  // namespace desktop::parents
