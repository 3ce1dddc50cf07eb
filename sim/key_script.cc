/*
 * Turns key-script text into a list of 8-byte steps in one pass over the bytes. ParseKeyScript
 * handles doubled braces, comments, plain characters and line breaks itself and hands the text
 * between single braces to NamedStep, which tries key names first, then fixed action names, then
 * the forms that carry numbers. ScriptStep packs an input event or a pause, and event() unpacks it
 * again. The first fault ends the parse: the steps gathered so far are dropped, and the result
 * carries the byte offset and a message.
 */
#include "sim/key_script.h"

#include <array>
#include <charconv>
#include <optional>

#include "messages/printable.h"
#include "messages/utf8.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace sim {
namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;
using pc::machine::MouseButton;

// Names the scripts know besides the keyboard table's own.
struct Alias {
  std::string_view name;
  uint16_t key_word;
};
// Searched after pc::keys::NamedKeyOf, so a name known there wins over one here.
constexpr std::array<Alias, 5> kAliases = {{
    {"Ctrl-C", pc::keys::kCtrlC},
    {"Space", pc::keys::KeyWordOf(' ')},
    {"Insert", pc::keys::WordOf(pc::keys::Named::kIns)},
    {"Delete", pc::keys::WordOf(pc::keys::Named::kDel)},
    {"Escape", pc::keys::WordOf(pc::keys::Named::kEsc)},
}};

InputEvent Key(uint16_t word) {
  return InputEvent{InputKind::kKey, word, 0, 0, {}};
}

InputEvent Of(InputKind kind) {
  return InputEvent{kind, 0, 0, 0, {}};
}

InputEvent Move(int dx, int dy) {
  return InputEvent{InputKind::kMouseMove, 0, dx, dy, {}};
}

InputEvent Click(MouseButton button) {
  return InputEvent{InputKind::kMouseButton, 0, 0, 0, button};
}

ScriptStep KeyStep(uint16_t word) {
  return ScriptStep::Input(Key(word));
}

// The whole text must be digits of the base: from_chars stops at the first other character, so 12x
// leaves end short and is refused. For an unsigned value it takes no sign or 0x prefix, and a
// number too large for 32 bits sets ec.
std::optional<uint32_t> Number(std::string_view text, int base) {
  uint32_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One {Name}: a step, or a message saying what is wrong with it.
std::optional<ScriptStep> NamedStep(std::string_view name, std::string& message) {
  // Zero means no such key, so the name goes on to the actions below.
  if (const uint16_t word = NamedKeyWord(name); word != 0) return KeyStep(word);
  if (name == "Ctrl-Break") return ScriptStep::Input(Of(InputKind::kCtrlBreak));
  if (name == "CapsLock") return ScriptStep::Input(Of(InputKind::kToggleCaps));
  if (name == "NumLock") return ScriptStep::Input(Of(InputKind::kToggleNum));
  if (name == "ScrollLock") return ScriptStep::Input(Of(InputKind::kToggleScroll));
  if (name == "Snap") return ScriptStep::Input(Of(InputKind::kSnapshot));
  if (name == "Mouse:Up") return ScriptStep::Input(Move(0, -1));
  if (name == "Mouse:Down") return ScriptStep::Input(Move(0, 1));
  if (name == "Mouse:Left") return ScriptStep::Input(Move(-1, 0));
  if (name == "Mouse:Right") return ScriptStep::Input(Move(1, 0));
  if (name == "Mouse:LeftButton") return ScriptStep::Input(Click(MouseButton::kLeft));
  if (name == "Mouse:RightButton") return ScriptStep::Input(Click(MouseButton::kRight));
  // Comes after the exact Mouse: names, which would otherwise be taken for a pair without a comma
  // and refused.
  if (name.starts_with("Mouse:")) {
    // A move of several cells at once: {Mouse:DX,DY}, each -127 to 127.
    const std::string_view pair = name.substr(6);
    const size_t comma = pair.find(',');
    const auto signed_number = [](std::string_view text) -> std::optional<int> {
      const bool minus = text.starts_with('-');
      if (minus || text.starts_with('+')) text.remove_prefix(1);
      const auto value = Number(text, 10);
      // Number() takes no sign itself, so a second one, as in +-5, is refused. The bound of 127
      // lets the value fit the int8_t a step keeps.
      if (!value || *value > 127) return std::nullopt;
      return minus ? -static_cast<int>(*value) : static_cast<int>(*value);
    };
    const auto dx =
        comma == std::string_view::npos ? std::nullopt : signed_number(pair.substr(0, comma));
    const auto dy =
        comma == std::string_view::npos ? std::nullopt : signed_number(pair.substr(comma + 1));
    if (!dx || !dy) {
      message = "{Mouse:DX,DY} needs two whole numbers of cells, each -127 to 127";
      return std::nullopt;
    }
    return ScriptStep::Input(Move(*dx, *dy));
  }
  if (name.starts_with("Key:")) {
    const std::string_view hex = name.substr(4);
    const auto word = Number(hex, 16);
    // The length is checked as well as the value, so {Key:41} is refused, and four digits are at
    // most FFFF, which the cast below keeps whole.
    if (hex.size() != 4 || !word) {
      message = "{Key:HHHH} needs exactly four hexadecimal digits";
      return std::nullopt;
    }
    return KeyStep(static_cast<uint16_t>(*word));
  }
  if (name.starts_with("Wait:")) {
    const auto ms = Number(name.substr(5), 10);
    if (!ms || *ms > 86'400'000) {
      message = "{Wait:MS} needs a whole number of milliseconds up to 86400000";
      return std::nullopt;
    }
    return ScriptStep::Pause(*ms);
  }
  message = "unknown key name {" + messages::Name(name, 40) + "}";
  return std::nullopt;
}

}  // namespace

ScriptStep ScriptStep::Pause(uint32_t ms) {
  ScriptStep step;
  step.kind_ = kPauseKind;
  step.value_ = ms;
  return step;
}

// The casts to int8_t keep a move whole only within -128 to 127. NamedStep stays within 127 each
// way, and EventText cuts longer moves before writing them.
ScriptStep ScriptStep::Input(const InputEvent& event) {
  ScriptStep step;
  step.kind_ = static_cast<uint8_t>(event.kind);
  step.button_ = static_cast<uint8_t>(event.button);
  step.dx_ = static_cast<int8_t>(event.dx);
  step.dy_ = static_cast<int8_t>(event.dy);
  step.value_ = event.key_word;
  return step;
}

// A pause has no event: kPauseKind stands outside the input kinds, so a default event is returned
// instead of casting it.
InputEvent ScriptStep::event() const {
  if (is_wait()) return InputEvent{};
  return InputEvent{static_cast<InputKind>(kind_), static_cast<uint16_t>(value_), dx_, dy_,
                    static_cast<MouseButton>(button_)};
}

// Takes braces in pairs from the left: for a}}b} from 0, those at 1 and 2 are skipped together and
// 4 is returned. Of three in a row, the third closes the comment.
size_t CommentEnd(std::string_view script, size_t from) {
  for (size_t i = from; i < script.size(); ++i) {
    if (script[i] != '}') continue;
    if (i + 1 < script.size() && script[i + 1] == '}') {
      ++i;
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

uint16_t KeyWordOf(char c) {
  return pc::keys::KeyWordOf(static_cast<uint8_t>(c));
}

uint16_t NamedKeyWord(std::string_view name) {
  if (const std::optional<pc::keys::Named> key = pc::keys::NamedKeyOf(name)) {
    return pc::keys::WordOf(*key);
  }
  for (const Alias& alias : kAliases) {
    if (alias.name == name) return alias.key_word;
  }
  return 0;
}

ParsedScript ParseKeyScript(std::string_view script, size_t max_snapshots) {
  ParsedScript parsed;
  size_t snapshots = 0;
  // Clears the steps, so a failed parse never hands back part of a script, and returns a copy of
  // parsed.
  auto fail = [&](size_t offset, std::string message) {
    parsed.ok = false;
    parsed.steps.clear();
    parsed.error = ScriptError{offset, std::move(message)};
    return parsed;
  };
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '{') {
      if (i + 1 < script.size() && script[i + 1] == '{') {
        parsed.steps.push_back(KeyStep(KeyWordOf('{')));
        ++i;
        continue;
      }
      // Tested before the name lookup, which would report the comment as an unknown key name.
      if (i + 1 < script.size() && script[i + 1] == '#') {
        // A comment: up to the first single '}'.
        const size_t close = CommentEnd(script, i + 2);
        if (close == std::string_view::npos) return fail(i, "'{#' without its closing '}'");
        i = close;
        continue;
      }
      // Braces are not doubled inside a name: the first '}' ends it even when another follows.
      const size_t close = script.find('}', i + 1);
      if (close == std::string_view::npos) return fail(i, "'{' without its closing '}'");
      std::string message;
      auto step = NamedStep(script.substr(i + 1, close - i - 1), message);
      if (!step) return fail(i, message);
      // Counts only snapshots, as && skips the increment for other steps. With a limit of 2, the
      // third {Snap} raises the count to 3 and is refused at its own '{'.
      if (step->event().kind == InputKind::kSnapshot && ++snapshots > max_snapshots) {
        return fail(i, "more than " + std::to_string(max_snapshots) + " {Snap} in one script");
      }
      parsed.steps.push_back(*step);
      // Left on the closing brace; the loop's ++i steps past it.
      i = close;
    } else if (c == '}') {
      if (i + 1 < script.size() && script[i + 1] == '}') {
        parsed.steps.push_back(KeyStep(KeyWordOf('}')));
        ++i;
        continue;
      }
      return fail(i, "a lone '}' (write '}}' for the character)");
    } else if (static_cast<uint8_t>(c) >= 0x80) {
      // A character beyond ASCII types its code page 437 byte, without a scan code.
      const messages::Utf8Decoded decoded = messages::DecodeUtf8Whole(script, i);
      const auto byte = decoded.status == messages::Utf8Status::kChar
                            ? pc::cp437::FromUnicode(decoded.code_point)
                            : std::nullopt;
      // Bytes that do not decode to a character end here too, with the same message.
      if (!byte) return fail(i, "a character that code page 437 does not have");
      parsed.steps.push_back(KeyStep(*byte));
      // The loop adds the last one: a character of three bytes moves i by 2 here and by 1 there.
      i += decoded.length - 1;
    } else if (const uint16_t word = KeyWordOf(c); word != 0) {
      parsed.steps.push_back(KeyStep(word));
    } else if (c == '\n' || c == '\r') {
      continue;  // line breaks in a key file only lay it out
    } else {
      return fail(i, "a control character; name the key in braces instead");
    }
  }
  return parsed;
}

std::string_view KeyScriptHelp() {
  return "  A character types its key; {Name} names a key or action:\n"
         "    {Enter} {Esc} {Tab} {Backspace} {Up} {Down} {Left} {Right} {Home} {End}\n"
         "    {PgUp} {PgDn} {Ins} {Del} {F1}..{F12} {Ctrl-Break} {Ctrl-C} {Space}\n"
         "    {Mouse:Up} {Mouse:Down} {Mouse:Left} {Mouse:Right}\n"
         "    {Mouse:LeftButton} {Mouse:RightButton}\n"
         "    {Mouse:DX,DY}  the pointer moves DX, DY cells (each -127 to 127)\n"
         "    {CapsLock} {NumLock} {ScrollLock}   toggle the lock flags\n"
         "    {Key:HHHH}   a raw BIOS key word, scan code in the high byte\n"
         "    {Wait:MS}    MS milliseconds pass before the next key\n"
         "    {Snap}       record the screen and cursor at this point\n"
         "    {{ and }}    literal braces\n"
         "    {#TEXT}      a comment (}} inside it for a brace); a recording's\n"
         "                 {#pcsim ...} comments at its head are its settings\n";
}

}  // namespace sim
