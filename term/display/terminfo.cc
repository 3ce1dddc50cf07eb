#include "term/display/terminfo.h"

#include "term/display/terminfo_database.h"

namespace term {
namespace {

std::string WithoutPadding(const char* value) {
  std::string text;
  for (const char* p = value; *p != 0; ++p) {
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
  return n < 0 ? 0 : n;
}

void AppendFormatted(std::string& out, const std::string& cap, const int (&p)[9]) {
  if (cap.empty()) return;
  if (const char* text = tinfo::Format(cap.c_str(), p)) out += text;
}

}  // namespace

std::optional<Terminfo> Terminfo::Load(const std::string& type) {
  // The entry is read, copied out and let go: the strings are all the
  // display needs, and no global state stays behind.
  if (!tinfo::Select(type.empty() ? nullptr : type.c_str())) return std::nullopt;
  Terminfo t;
  t.cup = String("cup");
  t.hpa = String("hpa");
  t.vpa = String("vpa");
  t.cr = String("cr");
  t.home = String("home");
  t.cub1 = String("cub1");
  t.cuf1 = String("cuf1");
  t.cuu1 = String("cuu1");
  t.cud1 = String("cud1");
  t.cub = String("cub");
  t.cuf = String("cuf");
  t.cuu = String("cuu");
  t.cud = String("cud");
  t.el = String("el");
  t.ed = String("ed");
  t.clear = String("clear");
  t.ech = String("ech");
  t.ich = String("ich");
  t.ich1 = String("ich1");
  t.dch = String("dch");
  t.dch1 = String("dch1");
  t.csr = String("csr");
  t.ind = String("ind");
  t.ri = String("ri");
  t.indn = String("indn");
  t.rin = String("rin");
  t.rep = String("rep");
  t.sgr0 = String("sgr0");
  t.sgr = String("sgr");
  t.setaf = String("setaf");
  t.setab = String("setab");
  t.op = String("op");
  t.bold = String("bold");
  t.dim = String("dim");
  t.sitm = String("sitm");
  t.smul = String("smul");
  t.rmul = String("rmul");
  t.blink = String("blink");
  t.rev = String("rev");
  t.invis = String("invis");
  t.smacs = String("smacs");
  t.rmacs = String("rmacs");
  t.enacs = String("enacs");
  t.acsc = String("acsc");
  t.civis = String("civis");
  t.cnorm = String("cnorm");
  t.smcup = String("smcup");
  t.rmcup = String("rmcup");
  t.bel = String("bel");
  t.Ss = String("Ss");
  t.Se = String("Se");
  t.am = Flag("am");
  t.xenl = Flag("xenl");
  t.bce = Flag("bce");
  t.msgr = Flag("msgr");
  const int colors = Number("colors");
  t.colors = (!t.setaf.empty() && !t.setab.empty() && colors >= 8) ? colors : 0;
  tinfo::Release();
  return t;
}

void Terminfo::Append(std::string& out, const std::string& cap, int p1) {
  const int p[9] = {p1, 0, 0, 0, 0, 0, 0, 0, 0};
  AppendFormatted(out, cap, p);
}

void Terminfo::Append(std::string& out, const std::string& cap, int p1, int p2) {
  const int p[9] = {p1, p2, 0, 0, 0, 0, 0, 0, 0};
  AppendFormatted(out, cap, p);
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
  if (cap_ == nullptr || cap_->empty()) return kNone;
  constexpr int kCached = 1024;
  if (n < 0 || n >= kCached) return static_cast<int>(Terminfo::Format(*cap_, n).size());
  if (lengths_.size() <= static_cast<size_t>(n)) lengths_.resize(static_cast<size_t>(n) + 1, 0);
  uint16_t& length = lengths_[static_cast<size_t>(n)];
  if (length == 0) length = static_cast<uint16_t>(Terminfo::Format(*cap_, n).size() + 1);
  return length - 1;
}

}  // namespace term
