// NUBBO1: the three exercises. Each reads its answers with the number field at (134, 174),
// whose width is the number of digits of the right answer, so it completes by itself.
#include <charconv>
#include <cstdlib>

#include "cgraph/cgraph.h"
#include "game/nubbo1.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"

// The decimal text of 1 to 20 into a 3-byte buffer.
static void NumberText(std::int16_t number, std::uint8_t* string) {
  string[0] = string[1] = string[2] = 0;
  std::to_chars(reinterpret_cast<char*>(string), reinterpret_cast<char*>(string) + 2, number);
}

static int AskNumber(std::int16_t number) {
  int done = GetField(134, 174, Input, Nubbo + DigitCharset, number < 10 ? 1 : 2);
  InputNumber = static_cast<std::int16_t>(std::atol(reinterpret_cast<char*>(Input)));
  return done;
}

// Exercises one and three: the answer, a short pause, then praise or correction. After Esc
// there is no feedback. A wrong answer is not asked again; the next turn draws a new number.
static int AnswerWithFeedback(std::int16_t number) {
  int done = AskNumber(number);
  platform::delay(300);
  if (done == 0) {
    if (InputNumber == number) {
      GoodGirl();
    } else {
      Oops();
    }
  }
  return done;
}

// ---- Exercise one: read the number in the bubble -------------------------------------------

void PartOne() {
  int done = 0;
  std::int16_t number;
  std::int16_t syllables;
  std::uint8_t string[3];

  ClearScreen(0);
  DrawR(71, 0, 150, 166, Nubbo + BigCatPic);
  while (done == 0) {
    VBlank();
    ClearKey();  // keys typed during the last turn's feedback are dropped
    platform::delay(25);
    Say(kClipPromptOne);
    platform::delay(25);
    Talk(4, 180);
    WaitVoice();

    // The platform may steer the number (an app's practice); by default it is the one drawn.
    number = static_cast<std::int16_t>(platform::ChooseNumber(platform::rand() % Range + 1, Range));
    NumberText(number, string);
    syllables = number < 13 ? 1 : 2;
    if (number == 7) syllables = 2;
    if (number == 11 || number == 17) syllables = 3;

    Bubble(string);
    Say(number - 1);
    Talk(syllables, 200);
    // The number word is not waited for: the child may answer while it is still spoken.
    done = AnswerWithFeedback(number);
    Erase(0, 13, 66, 52, 0);
    Erase(134, 174, 40, 19, 0);
  }
}

// ---- Exercise two: the counting staircase --------------------------------------------------

void PartTwo() {
  int done = 0;
  std::int16_t number;
  std::uint8_t string[3];
  std::uint8_t color;
  std::int16_t NubboX = 0;
  std::int16_t NubboY = 180;
  std::int16_t x1, y1, x2, y2;

  ClearScreen(0);
  color = 232;
  x1 = 16;
  y1 = 198;
  x2 = 16;
  y2 = 189;
  for (number = 1; number <= Range; number++) {
    NumberText(number, string);
    GraphStringImage(static_cast<std::int16_t>(x1 + 2), static_cast<std::int16_t>(y1 - 7), string,
                     color, kModeTransparent);
    Line(x1, y1, x2, y2, color, kModeReplace);  // riser
    x1 = x2;
    y1 = y2;
    x2 = static_cast<std::int16_t>(x2 + 15);
    Line(x1, y1, x2, y2, color, kModeReplace);  // tread
    x1 = x2;
    y1 = y2;
    y2 = static_cast<std::int16_t>(y2 - 9);
    color++;
  }
  DrawR(NubboX, NubboY, 16, 18, Nubbo + SmallCatPic);
  number = 1;

  while (done == 0) {
    VBlank();
    ClearKey();
    // The random number is drawn every turn, also for step 1, to keep the sequence.
    if (platform::rand() % 5 == 3 || number == 1) Say(kClipPromptTwo);
    done = AskNumber(number);
    if (done == 0) Say(number - 1);  // the step asked for, whatever was typed
    WaitVoice();                     // after Esc this waits for a prompt still playing
    if (done == 0) {
      if (InputNumber == number) {
        Say(kClipShortPraise);
        WaitVoice();
        Erase(NubboX, NubboY, 16, 18, 0);
        NubboX = static_cast<std::int16_t>(NubboX + 15);
        NubboY = static_cast<std::int16_t>(NubboY - 9);
        DrawR(NubboX, NubboY, 16, 18, Nubbo + SmallCatPic);
        number++;
        if (number == Range + 1) {
          Say(kClipPraiseGirl + Gender);
          WaitVoice();
          platform::delay(1000);
          done = 1;
        }
      } else {
        Say(kClipWrongSecond);
        WaitVoice();
      }
      Erase(134, 174, 40, 19, 0);
    }
  }
}

// ---- Exercise three: count the cats --------------------------------------------------------

void DrawNubbos(std::int16_t number) {
  std::int16_t NubboX = 10;
  std::int16_t NubboY = 36;
  std::int16_t total = 0;
  std::uint8_t string[3];

  while (total < number) {
    total++;
    DrawR(NubboX, NubboY, 16, 18, Nubbo + SmallCatPic);
    NumberText(total, string);
    GraphStringImage(static_cast<std::int16_t>(NubboX + (total < 10 ? 5 : 2)),
                     static_cast<std::int16_t>(NubboY + 19), string,
                     static_cast<std::uint8_t>(231 + total), kModeTransparent);
    NubboX = static_cast<std::int16_t>(NubboX + 32);
    if (NubboX >= 170) {
      NubboY = static_cast<std::int16_t>(NubboY + 32);
      NubboX = 10;
    }
  }
}

void PartThree() {
  int done = 0;
  std::int16_t number;

  ClearScreen(0);
  DrawR(170, 80, 150, 120, Nubbo + BigCatPic);  // only the top 120 rows fit
  while (done == 0) {
    VBlank();
    ClearKey();
    number = static_cast<std::int16_t>(platform::ChooseNumber(platform::rand() % Range + 1, Range));
    DrawNubbos(number);
    Say(kClipPromptThree);
    platform::delay(25);
    Talk(5, 140);
    WaitVoice();
    done = AnswerWithFeedback(number);
    Erase(10, 36, 152, 128, 0);
    // The field's erase is 40 wide whatever its width: it wipes the big cat's left four columns
    // in rows 174 to 192, and the cat is not drawn again until the exercise restarts.
    Erase(134, 174, 40, 19, 0);
  }
}
