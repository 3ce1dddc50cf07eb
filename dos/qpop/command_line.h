// QPOP's command line: what the user asks for.
//
//   QPOP [/K:key]   stay resident, with the hot key given (Alt+/ unless told)
//   QPOP /U         remove the resident copy
//   QPOP /?         tell all this
//
// Options in any case; /? wins over the others.
#pragma once

#include <string_view>

#include "pc/keys.h"
#include "runtime/run_time.h"

namespace qpop {

inline constexpr std::string_view kDefaultHotKey = "Alt+/";

struct Request {
  enum class Kind { kInstall, kRemove, kHelp, kUnknownOption, kBadHotKey, kHotKeyWithRemove };
  Kind kind = Kind::kInstall;
  pc::keys::Chord hot_key;
  runtime::ParamText fault;  // the parameter at fault, as given
};

// The request in the program's command tail (parameters 1 and on).
Request ReadRequest(runtime::RunTime& run_time);

}  // namespace qpop
