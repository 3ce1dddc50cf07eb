/*
 * Turns one terminfo entry into plain strings, flags and a colour count, and fills in the
 * parameterised strings on request. Load selects the entry, copies what the two tables and the
 * colour count name, releases the entry and then applies SwitchOff. An absent capability becomes
 * an empty string, which the Append functions turn into no output and CapabilityCost into kNone.
 * CapabilityCost remembers the lengths of filled-in strings, so that comparing costs need not
 * format the same one again.
 */
#include "term/display/terminfo.h"

#include <algorithm>

#include "term/display/terminfo_database.h"

namespace term {
namespace {

std::string WithoutPadding(const char* value) {
  std::string text;
  for (const char* p = value; *p != 0; ++p) {
    // A `$<` starts padding: the inner loop stops on `>` and the outer step passes it, so
    // `ab$<5>c` becomes `abc`. A lone `$` is kept, and padding without its `>` drops the rest of
    // the string.
    if (p[0] == '$' && p[1] == '<') {
      while (*p != 0 && *p != '>') ++p;
      if (*p == 0) break;
      continue;
    }
    text.push_back(*p);
  }
  return text;
}

std::string String(const char* name) {
  const char* value = tinfo::String(name);
  return value == nullptr ? std::string() : WithoutPadding(value);
}

bool Flag(const char* name) {
  return tinfo::Flag(name);
}

int Number(const char* name) {
  const int n = tinfo::Number(name);
  // A negative answer becomes 0, which for colors means none usable.
  return n < 0 ? 0 : n;
}

void AppendFormatted(std::string& out, const std::string& cap, const int (&p)[9]) {
  if (cap.empty()) return;
  if (const char* text = tinfo::Format(cap.c_str(), p)) out += text;
}

// Every capability the display reads, by its terminfo name.
struct StringCap {
  const char* name;
  std::string Terminfo::*member;
};
// Names, Load and SwitchOff all walk this table, so a string added to Terminfo is neither read nor
// switched off until it has a row here.
constexpr StringCap kStrings[] = {
    {"cup", &Terminfo::cup},     {"hpa", &Terminfo::hpa},     {"vpa", &Terminfo::vpa},
    {"cr", &Terminfo::cr},       {"home", &Terminfo::home},   {"cub1", &Terminfo::cub1},
    {"cuf1", &Terminfo::cuf1},   {"cuu1", &Terminfo::cuu1},   {"cud1", &Terminfo::cud1},
    {"cub", &Terminfo::cub},     {"cuf", &Terminfo::cuf},     {"cuu", &Terminfo::cuu},
    {"cud", &Terminfo::cud},     {"el", &Terminfo::el},       {"ed", &Terminfo::ed},
    {"clear", &Terminfo::clear}, {"ech", &Terminfo::ech},     {"ich", &Terminfo::ich},
    {"ich1", &Terminfo::ich1},   {"dch", &Terminfo::dch},     {"dch1", &Terminfo::dch1},
    {"csr", &Terminfo::csr},     {"ind", &Terminfo::ind},     {"ri", &Terminfo::ri},
    {"indn", &Terminfo::indn},   {"rin", &Terminfo::rin},     {"rep", &Terminfo::rep},
    {"sgr0", &Terminfo::sgr0},   {"sgr", &Terminfo::sgr},     {"setaf", &Terminfo::setaf},
    {"setab", &Terminfo::setab}, {"op", &Terminfo::op},       {"bold", &Terminfo::bold},
    {"dim", &Terminfo::dim},     {"sitm", &Terminfo::sitm},   {"smul", &Terminfo::smul},
    {"rmul", &Terminfo::rmul},   {"blink", &Terminfo::blink}, {"rev", &Terminfo::rev},
    {"invis", &Terminfo::invis}, {"smacs", &Terminfo::smacs}, {"rmacs", &Terminfo::rmacs},
    {"enacs", &Terminfo::enacs}, {"acsc", &Terminfo::acsc},   {"civis", &Terminfo::civis},
    {"cnorm", &Terminfo::cnorm}, {"smcup", &Terminfo::smcup}, {"rmcup", &Terminfo::rmcup},
    {"bel", &Terminfo::bel},     {"u7", &Terminfo::u7},       {"Ss", &Terminfo::Ss},
    {"Cs", &Terminfo::Cs},
};
struct FlagCap {
  const char* name;
  bool Terminfo::*member;
};
constexpr FlagCap kFlags[] = {{"am", &Terminfo::am},
                              {"xenl", &Terminfo::xenl},
                              {"bce", &Terminfo::bce},
                              {"msgr", &Terminfo::msgr}};
constexpr const char* kColors = "colors";

bool Named(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> Terminfo::Names() {
  std::vector<std::string> names;
  for (const StringCap& cap : kStrings) names.emplace_back(cap.name);
  for (const FlagCap& cap : kFlags) names.emplace_back(cap.name);
  names.emplace_back(kColors);
  return names;
}

std::string Terminfo::Unavailable() {
  return tinfo::Unavailable();
}

std::optional<Terminfo> Terminfo::Load(const std::string& type,
                                       const std::vector<std::string>& off) {
  // The entry is read, copied out and let go: the strings are all the
  // display needs, and no global state stays behind.
  if (!tinfo::Select(type.empty() ? nullptr : type.c_str())) return std::nullopt;
  Terminfo t;
  // The reading has to stay between Select and Release: String is given only a capability's name
  // and asks about the entry selected.
  for (const StringCap& cap : kStrings) t.*cap.member = String(cap.name);
  for (const FlagCap& cap : kFlags) t.*cap.member = Flag(cap.name);
  t.colors = Number(kColors);
  tinfo::Release();
  // Runs even with an empty `off`, because the rule that sets colors to 0 when the entry's colour
  // support is too small is in SwitchOff.
  t.SwitchOff(off);
  return t;
}

// Switching off is one way: the strings are cleared, and it takes a new Load to get them back.
// Taking setaf or setab away also sets colors to 0.
void Terminfo::SwitchOff(const std::vector<std::string>& off) {
  for (const StringCap& cap : kStrings) {
    if (Named(off, cap.name)) (this->*cap.member).clear();
  }
  for (const FlagCap& cap : kFlags) {
    if (Named(off, cap.name)) this->*cap.member = false;
  }
  if (Named(off, kColors)) colors = 0;
  // Colours need both of their strings and at least eight of them.
  if (setaf.empty() || setab.empty() || colors < 8) colors = 0;
}

void Terminfo::Append(std::string& out, const std::string& cap, int p1) {
  const int p[9] = {p1, 0, 0, 0, 0, 0, 0, 0, 0};
  AppendFormatted(out, cap, p);
}

void Terminfo::Append(std::string& out, const std::string& cap, int p1, int p2) {
  const int p[9] = {p1, p2, 0, 0, 0, 0, 0, 0, 0};
  AppendFormatted(out, cap, p);
}

void Terminfo::AppendText(std::string& out, const std::string& cap, const std::string& text) {
  if (cap.empty()) return;
  if (const char* filled = tinfo::FormatText(cap.c_str(), text.c_str())) out += filled;
}

void Terminfo::AppendSgr(std::string& out, const std::string& sgr, const int (&p)[9]) {
  AppendFormatted(out, sgr, p);
}

std::string Terminfo::Format(const std::string& cap, int p1) {
  std::string out;
  Append(out, cap, p1);
  return out;
}

std::string Terminfo::Format(const std::string& cap, int p1, int p2) {
  std::string out;
  Append(out, cap, p1, p2);
  return out;
}

int CapabilityCost::Of(int n) const {
  // The string is looked at on every call, so a capability switched off after this object was made
  // costs kNone at once, whatever lengths are cached.
  if (cap_ == nullptr || cap_->empty()) return kNone;
  constexpr int kCached = 1024;
  // Values outside 0 to 1023 are formatted each time, which keeps the cache from growing without
  // bound.
  if (n < 0 || n >= kCached) return static_cast<int>(Terminfo::Format(*cap_, n).size());
  if (lengths_.size() <= static_cast<size_t>(n)) lengths_.resize(static_cast<size_t>(n) + 1, 0);
  // Taken after the resize, which may move the storage. The length is stored plus one: a cuf that
  // fills in to 5 bytes for 12 cells is kept as 6 and given back as 5.
  uint16_t& length = lengths_[static_cast<size_t>(n)];
  if (length == 0) length = static_cast<uint16_t>(Terminfo::Format(*cap_, n).size() + 1);
  return length - 1;
}

}  // namespace term
