// A terminal's description from the terminfo database (ncurses' libtinfo):
// the strings the display may send and the flags and numbers it plans with.
// Nothing here knows any one terminal: what a terminal can do, and what each
// way of doing it costs in bytes, comes from its entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace term {

class Terminfo {
 public:
  // The entry of `type` ($TERM when empty); nothing when the database has
  // none. Padding ("$<5>") is dropped from every string: nothing waits for
  // it on a pseudo-terminal, and a sequence must go out in one write.
  // Capabilities named in `off` are taken as absent: for a terminal that
  // does not do what its entry says.
  static std::optional<Terminfo> Load(const std::string& type,
                                      const std::vector<std::string>& off = {});
  // The names of every capability read (those `off` may name).
  static std::vector<std::string> Names();
  // Takes the capabilities named in `off` as absent.
  void SwitchOff(const std::vector<std::string>& off);
  // Why no entry can be read at all (the terminfo library cannot be loaded,
  // in a program that loads it by name); empty when entries can be.
  static std::string Unavailable();

  // A parameterised string filled in (terminfo's %-language), appended.
  static void Append(std::string& out, const std::string& cap, int p1);
  static void Append(std::string& out, const std::string& cap, int p1, int p2);
  // One with a text parameter (%p1%s).
  static void AppendText(std::string& out, const std::string& cap, const std::string& text);
  static void AppendSgr(std::string& out, const std::string& sgr, const int (&p)[9]);
  static std::string Format(const std::string& cap, int p1);
  static std::string Format(const std::string& cap, int p1, int p2);

  // Cursor movement.
  std::string cup;  // to (row, column)
  std::string hpa;  // to a column of this row
  std::string vpa;  // to a row, same column
  std::string cr;   // to column 0
  std::string home;
  std::string cub1, cuf1, cuu1, cud1;  // one cell left, right, up, down
  std::string cub, cuf, cuu, cud;      // n cells
  // Erasing, inserting and deleting.
  std::string el;     // to the end of the line
  std::string ed;     // to the end of the screen
  std::string clear;  // the whole screen, and home
  std::string ech;    // n cells from the cursor, which stays
  std::string ich, ich1, dch, dch1;
  std::string csr;                 // the scroll region: rows top..bottom; the cursor goes somewhere
  std::string ind, ri, indn, rin;  // scroll the region up or down (at its bottom / top)
  std::string rep;                 // a character n times
  // Attributes and colours.
  std::string sgr0, sgr, setaf, setab, op;
  std::string bold, dim, sitm, smul, rmul, blink, rev, invis;
  // The line-drawing set: letters as in terminfo's acsc.
  std::string smacs, rmacs, enacs, acsc;
  // The cursor, the screen, the bell.
  std::string civis, cnorm, smcup, rmcup, bel;
  std::string u7;  // asks for the cursor's place (answered as ESC [ row ; column R)
  std::string Ss;  // the cursor's shape (extended capabilities)
  std::string Cs;  // the cursor's colour, an X11 colour specification

  bool am = false;    // writing the last column wraps
  bool xenl = false;  // ... only at the next character
  bool bce = false;   // erasing fills with the current background colour
  bool msgr = false;  // moving is safe with attributes on
  int colors = 0;     // 0: none usable (no setaf/setab or fewer than 8)
};

// What sending strings costs, cached by parameter: the length of a
// capability filled in for each value it is asked with.
class CapabilityCost {
 public:
  static constexpr int kNone = 1 << 20;  // the terminal has no such string

  CapabilityCost() = default;
  explicit CapabilityCost(const std::string* cap) : cap_(cap) {}
  // Length for one parameter `n` (0 <= n; larger values are not cached).
  int Of(int n) const;

 private:
  const std::string* cap_ = nullptr;
  mutable std::vector<uint16_t> lengths_;  // +1; 0: not known yet
};

}  // namespace term
