/*
 * Writes input events, pauses and comments in the notation ParseKeyScript reads. SessionScript
 * strings events and pauses together as they arrive, remembering between calls the time of the
 * last event and the length of the current line. LeadingComments goes the other way and undoes the
 * doubling CommentText does, using the parser's own CommentEnd so that both agree on where a
 * comment ends.
 */
#include "sim/key_script_writer.h"

#include <algorithm>
#include <cstdio>

#include "pc/keys.h"
#include "sim/key_script.h"

namespace sim {
namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;

std::string KeyText(uint16_t word) {
  const char c = static_cast<char>(word & 0xFF);
  // The whole word is compared, so a key with the same character but another scan code is not
  // written as that character. Word 0 is ruled out first: KeyWordOf gives 0 for a character
  // without a key, which would match.
  if (word != 0 && KeyWordOf(c) == word) {
    if (c == '{') return "{{";
    if (c == '}') return "}}";
    return std::string(1, c);
  }
  if (const std::string_view name = pc::keys::NameOfWord(word); !name.empty()) {
    std::string text = "{";
    text += name;
    text += '}';
    return text;
  }
  if (word == pc::keys::kCtrlC) return "{Ctrl-C}";
  char hex[12];
  std::snprintf(hex, sizeof hex, "{Key:%04X}", word);
  return hex;
}

std::string MoveText(int dx, int dy) {
  if (dx == 0 && (dy == 1 || dy == -1)) return dy > 0 ? "{Mouse:Down}" : "{Mouse:Up}";
  if (dy == 0 && (dx == 1 || dx == -1)) return dx > 0 ? "{Mouse:Right}" : "{Mouse:Left}";
  std::string text = "{Mouse:";
  text += std::to_string(dx);
  text += ',';
  text += std::to_string(dy);
  text += '}';
  return text;
}

}  // namespace

std::string EventText(const InputEvent& event) {
  switch (event.kind) {
    case InputKind::kKey:
      return KeyText(event.key_word);
    case InputKind::kCtrlBreak:
      return "{Ctrl-Break}";
    case InputKind::kToggleCaps:
      return "{CapsLock}";
    case InputKind::kToggleNum:
      return "{NumLock}";
    case InputKind::kToggleScroll:
      return "{ScrollLock}";
    case InputKind::kMouseButton:
      return event.button == pc::machine::MouseButton::kLeft ? "{Mouse:LeftButton}"
                                                             : "{Mouse:RightButton}";
    case InputKind::kSnapshot:
      return "{Snap}";
    case InputKind::kMouseMove: {
      // Steps of at most 127 cells each way, which a step holds.
      std::string text;
      int dx = event.dx;
      int dy = event.dy;
      // The body runs at least once, so a move of 0,0 still writes one step. A dx of 300 goes out
      // as 127, 127 and 46.
      do {
        const int sx = std::clamp(dx, -127, 127);
        const int sy = std::clamp(dy, -127, 127);
        text += MoveText(sx, sy);
        dx -= sx;
        dy -= sy;
      } while (dx != 0 || dy != 0);
      return text;
    }
  }
  return {};
}

std::string PauseText(uint32_t ms) {
  std::string text = "{Wait:";
  text += std::to_string(ms);
  text += '}';
  return text;
}

std::string CommentText(std::string_view text) {
  std::string out = "{#";
  for (const char c : text) {
    if (c == '}') {
      out += "}}";
    } else if (c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '}';
  return out;
}

std::string SessionScript::Next(const InputEvent& event, uint64_t now_us) {
  constexpr size_t kLineLength = 72;
  // Adding 500 rounds to the nearest millisecond: 1499 microseconds give 1, 1500 give 2. A time
  // before the last one gives 0 instead of wrapping.
  const uint64_t pause_ms = now_us > last_us_ ? (now_us - last_us_ + 500) / 1000 : 0;
  // Moved on even when the pause is too short to write, so short pauses are dropped, not added up.
  last_us_ = now_us;
  std::string text;
  if (pause_ms > 0 && pause_ms >= min_pause_ms_) {
    // NamedStep refuses a longer wait, so it is cut to the most a script may hold.
    text = PauseText(static_cast<uint32_t>(std::min<uint64_t>(pause_ms, 86'400'000)));
  }
  text += EventText(event);
  line_length_ += text.size();
  const bool enter =
      event.kind == InputKind::kKey && event.key_word == pc::keys::WordOf(pc::keys::Named::kEnter);
  if (enter || line_length_ >= kLineLength) {
    text += '\n';
    line_length_ = 0;
  }
  return text;
}

std::vector<std::string> LeadingComments(std::string_view script) {
  std::vector<std::string> comments;
  size_t i = 0;
  for (;;) {
    while (i < script.size() && (script[i] == '\n' || script[i] == '\r')) ++i;
    if (!script.substr(i).starts_with("{#")) break;
    const size_t close = CommentEnd(script, i + 2);
    if (close == std::string_view::npos) break;
    std::string text;
    for (size_t j = i + 2; j < close; ++j) {
      text += script[j];
      // CommentEnd stops at the first single '}', so one before close is always the first of a
      // pair.
      if (script[j] == '}') ++j;  // a doubled brace
    }
    comments.push_back(std::move(text));
    i = close + 1;
  }
  return comments;
}

}  // namespace sim
