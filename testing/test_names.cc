/*
 * Cuts the printed text into words in one pass, then joins them with underscores in a second.
 * Letters and digits extend the current word, a spelled sign ends it and adds its own, a plain
 * separator only ends it, and any other byte becomes hex. The result therefore holds only ASCII
 * letters, digits and underscores, as GoogleTest requires of such names.
 */
#include "testing/test_names.h"

#include <cstdio>
#include <vector>

namespace testlib {
namespace {

// The word a sign is spelled as; nullptr: it only parts words.
const char* SignWord(char c) {
  switch (c) {
    case '+':
      return "plus";
    case '-':
      return "minus";
    case '*':
      return "times";
    case '/':
      return "slash";
    case '\\':
      return "backslash";
    case '=':
      return "eq";
    case '.':
      return "point";
    case '%':
      return "percent";
    case '^':
      return "caret";
    case '#':
      return "hash";
    case '&':
      return "and";
    case '<':
      return "lt";
    case '>':
      return "gt";
    case '\t':
      return "tab";
    default:
      return nullptr;
  }
}

// Plain ranges keep the locale out, and a negative char simply fails to match.
bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsPlainSeparator(char c) {
  return c == ' ' || c == '_' || c == ',' || c == ':' || c == ';' || c == '(' || c == ')' ||
         c == '{' || c == '}' || c == '[' || c == ']' || c == '\'' || c == '"' || c == '!' ||
         c == '?' || c == '@' || c == '$' || c == '|' || c == '~' || c == '`' || c == '\n';
}

}  // namespace

std::string TestNameOf(std::string_view printed) {
  std::vector<std::string> words;
  std::string word;
  const auto end_word = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (const char c : printed) {
    if (IsLetterOrDigit(c)) {
      word.push_back(c);
    } else if (const char* sign = SignWord(c)) {
      end_word();
      words.emplace_back(sign);
    } else if (IsPlainSeparator(c)) {
      end_word();
    } else {
      end_word();
      // Room for 'x', two digits and the terminator; without the cast a negative char would
      // sign-extend beyond two digits.
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02x", static_cast<unsigned char>(c));
      words.emplace_back(hex);
    }
  }
  end_word();
  std::string name;
  for (size_t i = 0; i < words.size();) {
    // "--5" gives minus, minus, 5, hence minus_x2_5.
    size_t run = 1;
    while (i + run < words.size() && words[i + run] == words[i]) ++run;
    if (!name.empty()) name += '_';
    name += words[i];
    if (run > 1) name += "_x" + std::to_string(run);
    i += run;
  }
  // Text of separators alone, such as "()", also ends here.
  return name.empty() ? "empty" : name;
}

}  // namespace testlib
