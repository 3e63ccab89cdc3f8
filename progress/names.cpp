// Children's names: what a name may hold, and when two names are one child's. Names are compared
// as the page compares them (children.js: NFD, then lowercase), from the character tables of
// name_tables.inc.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "progress/progress.h"

namespace progress {

namespace {

struct Decomposition {
  char32_t code, first, second;  // second 0: a decomposition of one code point
};
struct CombiningRange {
  char32_t first, last;
  int combining_class;
};
struct CasePair {
  char32_t code, lower;
};
struct CodeRange {
  char32_t first, last;
};

#include "progress/name_tables.inc"

// Hangul syllables decompose by arithmetic (The Unicode Standard, 3.12).
constexpr char32_t kHangulFirst = 0xAC00, kLeadFirst = 0x1100, kVowelFirst = 0x1161,
                   kTrailFirst = 0x11A7;
constexpr int kVowels = 21, kTrails = 28, kSyllables = 19 * kVowels * kTrails;

// The code point of the UTF-8 sequence at text[*i], moving *i past it; false (and *i past one byte)
// where no valid sequence starts: a broken or overlong one, a surrogate, past Unicode.
bool NextCode(std::string_view text, std::size_t* i, char32_t* code) {
  unsigned char lead = static_cast<unsigned char>(text[*i]);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  char32_t value = length <= 1 ? lead : lead & (0x7F >> length);
  bool valid = length != 0 && *i + length <= text.size();
  for (std::size_t k = 1; valid && k < length; k++) {
    unsigned char next = static_cast<unsigned char>(text[*i + k]);
    valid = (next >> 6) == 0x2;
    value = value << 6 | (next & 0x3F);
  }
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  valid = valid && value >= kLeast[length] && (value < 0xD800 || value > 0xDFFF) && value <= 0x10FFFF;
  *i += valid ? length : 1;
  *code = value;
  return valid;
}

// The code points of UTF-8 text; a byte that starts no valid sequence is U+FFFD.
std::vector<char32_t> Decode(std::string_view text) {
  std::vector<char32_t> codes;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    codes.push_back(NextCode(text, &i, &code) ? code : 0xFFFD);
  }
  return codes;
}

template <typename Table>
const auto* Look(const Table& table, char32_t code) {
  auto at = std::lower_bound(std::begin(table), std::end(table), code,
                             [](const auto& entry, char32_t c) { return entry.code < c; });
  return at != std::end(table) && at->code == code ? &*at : nullptr;
}

void Decompose(char32_t code, std::vector<char32_t>* out) {
  if (code >= kHangulFirst && code < kHangulFirst + kSyllables) {
    int index = static_cast<int>(code - kHangulFirst);
    out->push_back(kLeadFirst + index / (kVowels * kTrails));
    out->push_back(kVowelFirst + (index % (kVowels * kTrails)) / kTrails);
    if (index % kTrails != 0) out->push_back(kTrailFirst + index % kTrails);
    return;
  }
  if (const Decomposition* d = Look(kDecompositions, code)) {
    Decompose(d->first, out);
    if (d->second != 0) Decompose(d->second, out);
    return;
  }
  out->push_back(code);
}

int CombiningClass(char32_t code) {
  auto at = std::upper_bound(std::begin(kCombiningClasses), std::end(kCombiningClasses), code,
                             [](char32_t c, const CombiningRange& r) { return c < r.first; });
  if (at == std::begin(kCombiningClasses)) return 0;
  --at;
  return code <= at->last ? at->combining_class : 0;
}

bool InRanges(char32_t code, const CodeRange* first, const CodeRange* last) {
  auto at = std::upper_bound(first, last, code,
                             [](char32_t c, const CodeRange& r) { return c < r.first; });
  return at != first && code <= (at - 1)->last;
}

}  // namespace

std::u32string NameKey(std::string_view name) {
  std::vector<char32_t> codes;
  for (char32_t code : Decode(name)) Decompose(code, &codes);
  // The canonical order: each run of marks sorted by combining class, stably.
  for (std::size_t i = 0; i < codes.size();) {
    std::size_t end = i;
    while (end < codes.size() && CombiningClass(codes[end]) != 0) end++;
    std::stable_sort(codes.begin() + static_cast<std::ptrdiff_t>(i),
                     codes.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char32_t a, char32_t b) { return CombiningClass(a) < CombiningClass(b); });
    i = end == i ? i + 1 : end;
  }
  std::u32string key;
  for (char32_t code : codes) {
    const CasePair* pair = Look(kLowercase, code);
    char32_t lower = pair != nullptr ? pair->lower : code;
    key += lower == 0x03C2 ? char32_t{0x03C3} : lower;  // final sigma is sigma
  }
  return key;
}

bool SameName(std::string_view a, std::string_view b) { return a == b || NameKey(a) == NameKey(b); }

const char* ChildNameProblem(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.front() == ' ' || name.back() == ' ') return "it starts or ends with a space";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); characters++) {
    char32_t code = 0;
    // Broken and overlong forms, surrogates and code points past Unicode are not text.
    if (!NextCode(name, &i, &code)) return "it is not UTF-8 text";
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029) {
      return "it holds a control character";
    }
    // Characters that turn the text around: a name would show as another.
    if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
        code == 0x200E || code == 0x200F || code == 0x061C) {
      return "it holds a character that changes the direction of text";
    }
    if (InRanges(code, std::begin(kInvisible), std::end(kInvisible))) {
      return "it holds an invisible character";
    }
  }
  if (characters > kMaxChildName) return "it is longer than 40 characters";
  return nullptr;
}

}  // namespace progress
