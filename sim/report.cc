/*
 * Builds the JSON by appending to strings, with the layout, commas and line breaks written by
 * hand. OutcomeJson makes the whole object and calls ScreenJson and CursorJson for the final
 * screen and again for each snapshot, so both have the same shape. Free text goes through
 * AppendJsonString, which does the escaping; numbers and hex digits need none.
 */
#include "sim/report.h"

#include <cctype>
#include <cstdio>

namespace sim {

namespace {

// `text` as a JSON string at the end of `out`: the bytes that need no
// escape go in runs, as most of a screen's do.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    // JSON requires escapes for the quote, the backslash and bytes below 0x20; 0x7F is escaped
    // here as well. Bytes from 0x80 up stay in the run.
    if (u >= 0x20 && u != '"' && u != '\\' && u != 0x7F) continue;
    // Writes the run before this byte and starts the next one after it. For a"b, i is 1: a goes
    // out, run becomes 2, and the append after the loop writes b.
    out.append(text, run, i - run);
    run = i + 1;
    switch (u) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", u);
        out += buf;
      }
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendJsonString(out, text);
  return out;
}

std::string Milliseconds(uint64_t us) {
  char buf[32];
  if (us % 1000 == 0) {
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(us / 1000));
  } else {
    // Padding to three digits keeps the value right: 1005 microseconds give 1.005, not 1.5.
    std::snprintf(buf, sizeof buf, "%llu.%03llu", static_cast<unsigned long long>(us / 1000),
                  static_cast<unsigned long long>(us % 1000));
  }
  return buf;
}

std::string ScreenJson(const Screen& s) {
  std::string out = "{\"mode\": " + std::to_string(s.mode) +
                    ", \"rows\": " + std::to_string(s.rows) +
                    ", \"columns\": " + std::to_string(s.columns) + ",\n    \"text\": [\n";
  // Each row's text and attributes straight into the report, which is
  // most of what a short run costs.
  out.reserve(out.size() + static_cast<size_t>(s.rows) * (s.columns * 5 + 24));
  for (int row = 0; row < s.rows; ++row) {
    out += "      ";
    AppendJsonString(out, s.RowText(row));
    // JSON allows no comma after the last element.
    out += row + 1 < s.rows ? ",\n" : "\n";
  }
  out += "    ],\n    \"attr\": [\n";
  for (int row = 0; row < s.rows; ++row) {
    out += "      ";
    AppendJsonString(out, s.RowAttrs(row));
    out += row + 1 < s.rows ? ",\n" : "\n";
  }
  return out + "    ]}";
}

std::string CursorJson(const Screen& s) {
  // The report counts columns and rows one higher than Screen does, so 0,0 is written as 1,1.
  return "{\"col\": " + std::to_string(s.cursor_col + 1) +
         ", \"row\": " + std::to_string(s.cursor_row + 1) +
         ", \"start\": " + std::to_string(s.cursor_start) +
         ", \"end\": " + std::to_string(s.cursor_end) +
         ", \"visible\": " + (s.cursor_visible ? "true" : "false") + "}";
}

std::string OutcomeJson(const std::string& program, const Outcome& o) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "{\n  \"program\": " + JsonString(program) + ",\n";
  // A run that did not exit has no code, and null keeps it apart from exit code 0.
  out += "  \"exit_code\": " + (o.exited() ? std::to_string(o.result.exit_code) : "null") + ",\n";
  out += std::string("  \"waiting\": ") + (o.waiting() ? "true" : "false") + ",\n";
  out += std::string("  \"time_limit\": ") +
         (o.result.end == pc::machine::RunEnd::kTimeLimit ? "true" : "false") + ",\n";
  out += "  \"screen\": " + ScreenJson(o.screen) + ",\n";
  out += "  \"cursor\": " + CursorJson(o.screen) + ",\n";
  out += "  \"text_attr\": \"";
  // High nibble first, in upper case: 0x1F gives 1F, while the printer bytes below stay in lower
  // case, as 1f.
  out.push_back(static_cast<char>(std::toupper(kHex[o.text_attr >> 4])));
  out.push_back(static_cast<char>(std::toupper(kHex[o.text_attr & 0xF])));
  out += "\",\n  \"speaker\": [";
  for (size_t i = 0; i < o.tones.size(); ++i) {
    const Tone& t = o.tones[i];
    out += std::string(i ? ", " : "") + "{\"start_ms\": " + Milliseconds(t.start_us) +
           ", \"freq_hz\": " + std::to_string(t.freq_hz) +
           ", \"duration_ms\": " + Milliseconds(t.duration_us) + "}";
  }
  out += "],\n  \"printer\": \"";
  for (uint8_t b : o.printed) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  out += "\",\n  \"console\": " + JsonString(o.console) + ",\n  \"snapshots\": [";
  for (size_t i = 0; i < o.snapshots.size(); ++i) {
    out += std::string(i ? ",\n    " : "\n    ") + "{\"screen\": " + ScreenJson(o.snapshots[i]) +
           ", \"cursor\": " + CursorJson(o.snapshots[i]) + "}";
  }
  // An empty list closes on the line it opened on.
  out += o.snapshots.empty() ? "],\n" : "\n  ],\n";
  out += "  \"elapsed_ms\": " + Milliseconds(o.elapsed_us) + "\n}\n";
  return out;
}

}  // namespace sim
