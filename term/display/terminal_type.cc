/*
 * Decides from the type name and its terminfo entry whether the cursor can be placed, and words
 * the refusal for the user.
 */
#include "term/display/terminal_type.h"

#include <cstdlib>

#include "messages/printable.h"
#include "term/display/terminfo.h"

namespace term {

std::string CursorAddressingProblem(const std::string& term_type) {
  const char* env = std::getenv("TERM");
  const std::string type = !term_type.empty() ? term_type : env != nullptr ? env : "";
  const std::string shown = "the terminal (TERM=" + messages::Printable(type) + ")";
  // Refused before terminfo is asked, so the answer is the same where no entry is installed.
  if (type == "dumb") return shown + " cannot place the cursor";
  if (type.empty()) return {};
  const std::optional<Terminfo> caps = Terminfo::Load(type);
  if (caps && caps->cup.empty()) return shown + " cannot place the cursor (terminfo has no cup)";
  return {};
}

}  // namespace term
