/*
 * Turns the command tail into one Request in a single pass over the parameters. IsOption matches
 * the letter and hands back the text behind it, which ReadRequest then judges. Removal is settled
 * only after the loop, once all parameters are known.
 */
#include "dos/qpop/command_line.h"

namespace qpop {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `parameter` is the option /<letter>, followed by `rest`.
bool IsOption(std::string_view parameter, char letter, std::string_view& rest) {
  // Only the parameter's letter is folded, so `letter` must be given in upper case.
  if (parameter.size() < 2 || (parameter[0] != '/' && parameter[0] != '-') ||
      Upper(parameter[1]) != letter) {
    return false;
  }
  rest = parameter.substr(2);
  return true;
}

}  // namespace

Request ReadRequest(runtime::RunTime& run_time) {
  Request request;
  request.hot_key = *pc::keys::ChordOf(kDefaultHotKey);
  bool remove = false;
  bool hot_key_given = false;
  const int count = run_time.ParamCount();
  for (int i = 1; i <= count; ++i) {
    const runtime::ParamText parameter = run_time.ParamStr(i);
    std::string_view rest;
    if (IsOption(parameter, '?', rest) && rest.empty()) {
      request.kind = Request::Kind::kHelp;
      return request;
    }
    // Skips instead of leaving the loop, so a later /? still wins.
    if (request.kind != Request::Kind::kInstall) continue;  // the first fault is told
    if (IsOption(parameter, 'U', rest) && rest.empty()) {
      // Setting kind here would make the check above skip a following /K, and /U /K:key would pass
      // as a plain removal.
      remove = true;
    } else if (IsOption(parameter, 'K', rest) && !rest.empty() &&
               (rest[0] == ':' || rest[0] == '=')) {
      const std::optional<pc::keys::Chord> chord = pc::keys::ChordOf(rest.substr(1));
      if (chord) {
        request.hot_key = *chord;
        hot_key_given = true;
      } else {
        request.kind = Request::Kind::kBadHotKey;
        request.fault = parameter;
      }
    } else {
      request.kind = Request::Kind::kUnknownOption;
      request.fault = parameter;
    }
  }
  if (request.kind == Request::Kind::kInstall && remove) {
    request.kind = hot_key_given ? Request::Kind::kHotKeyWithRemove : Request::Kind::kRemove;
  }
  return request;
}

}  // namespace qpop
