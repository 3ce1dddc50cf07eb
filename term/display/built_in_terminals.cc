/*
 * Fills one Terminfo with the control strings and flags of a 256-colour terminal, from constants
 * alone. The first call to the accessor builds it, and later calls return the same object.
 * Parameterised strings must be expanded with their arguments before they are sent.
 */
#include "term/display/built_in_terminals.h"

namespace term {
namespace {

Terminfo MakeXterm256Color() {
  Terminfo t;
  // %i adds one to both arguments, so row 0, column 0 is sent as 1;1.
  t.cup = "\033[%i%p1%d;%p2%dH";
  t.hpa = "\033[%i%p1%dG";
  t.vpa = "\033[%i%p1%dd";
  t.cr = "\r";
  t.home = "\033[H";
  t.cub1 = "\b";
  t.cuf1 = "\033[C";
  t.cuu1 = "\033[A";
  t.cud1 = "\n";
  t.cub = "\033[%p1%dD";
  t.cuf = "\033[%p1%dC";
  t.cuu = "\033[%p1%dA";
  t.cud = "\033[%p1%dB";
  t.el = "\033[K";
  t.ed = "\033[J";
  t.clear = "\033[H\033[2J";
  t.ech = "\033[%p1%dX";
  t.ich = "\033[%p1%d@";
  t.dch = "\033[%p1%dP";
  t.dch1 = "\033[P";
  t.csr = "\033[%i%p1%d;%p2%dr";
  t.ind = "\n";
  t.ri = "\033M";
  t.indn = "\033[%p1%dS";
  t.rin = "\033[%p1%dT";
  // The character is printed once before the repeat, hence the count less one: 5 copies ask for 4
  // repeats.
  t.rep = "%p1%c\033[%p2%{1}%-%db";
  t.sgr0 = "\033(B\033[m";
  // The leading 0 resets colours as well as attributes, so colours must be set after this.
  t.sgr =
      "%?%p9%t\033(0%e\033(B%;\033[0%?%p6%t;1%;%?%p5%t;2%;%?%p2%t;4%;%?%p1%p3%|%t;7%;%?%p4%t;5%;"
      "%?%p7%t;8%;m";
  // Colour 1 gives 31, 9 gives 91 and 100 gives 38;5;100.
  t.setaf = "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  t.setab = "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  t.op = "\033[39;49m";
  t.bold = "\033[1m";
  t.dim = "\033[2m";
  t.sitm = "\033[3m";
  t.smul = "\033[4m";
  t.rmul = "\033[24m";
  t.blink = "\033[5m";
  t.rev = "\033[7m";
  t.invis = "\033[8m";
  t.smacs = "\033(0";
  t.rmacs = "\033(B";
  t.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  t.civis = "\033[?25l";
  t.cnorm = "\033[?12l\033[?25h";
  t.smcup = "\033[?1049h\033[22;0;0t";
  t.rmcup = "\033[?1049l\033[23;0;0t";
  t.bel = "\a";
  t.u7 = "\033[6n";
  t.Ss = "\033[%p1%d q";
  t.Cs = "\033]12;%p1%s\007";
  t.am = true;
  t.xenl = true;
  t.bce = true;
  t.msgr = true;
  t.colors = 256;
  return t;
}

}  // namespace

const Terminfo& Xterm256Color() {
  static const Terminfo description = MakeXterm256Color();
  return description;
}

}  // namespace term
