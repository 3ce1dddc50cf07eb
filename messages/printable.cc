#include "messages/printable.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "messages/utf8.h"

namespace messages {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, uint8_t byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Appends the shown form of the character at text[i]; returns its length
// in bytes.
size_t AppendShown(std::string& out, std::string_view text, size_t i) {
  const auto b = static_cast<uint8_t>(text[i]);
  if (b == '\\') {
    out += "\\\\";
    return 1;
  }
  if (b == '\n') {
    out += "\\n";
    return 1;
  }
  if (b == '\r') {
    out += "\\r";
    return 1;
  }
  if (b == '\t') {
    out += "\\t";
    return 1;
  }
  if (b < 0x20 || b == 0x7F) {
    AppendHex(out, b);
    return 1;
  }
  if (b < 0x80) {
    out += static_cast<char>(b);
    return 1;
  }
  const Utf8Decoded decoded = DecodeUtf8Whole(text, i);
  if (decoded.status != Utf8Status::kChar) {
    AppendHex(out, b);
    return 1;
  }
  const char32_t code_point = decoded.code_point;
  const size_t length = decoded.length;
  if (code_point <= 0x9F) {  // a C1 control
    out += "\\u00";
    out += kHex[code_point >> 4];
    out += kHex[code_point & 0xF];
  } else {
    out.append(text.substr(i, length));
  }
  return length;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) i += AppendShown(out, text, i);
  return out;
}

std::string Excerpt(std::string_view text, size_t at, size_t width, size_t* caret) {
  constexpr size_t kEllipsis = 3;  // "..."
  if (at > text.size()) at = text.size();
  if (width < 4 * kEllipsis) width = 4 * kEllipsis;
  struct Piece {
    std::string shown;
    size_t columns;
  };
  // The characters from byte `from` up to byte `to`, each as shown.
  const auto pieces = [&](size_t from, size_t to, size_t max_pieces) {
    std::vector<Piece> out;
    for (size_t i = from; i < to && out.size() < max_pieces;) {
      Piece piece;
      const size_t length = AppendShown(piece.shown, text, i);
      // A multi-byte character takes one column; an escape its spelling.
      piece.columns = length > 1 && piece.shown.size() == length ? 1 : piece.shown.size();
      out.push_back(std::move(piece));
      i += length;
    }
    return out;
  };
  // What leads up to the fault takes at most a third of the width, so the
  // reader sees the fault and more of what follows it.
  size_t begin = at > width ? at - width : 0;
  while (begin > 0 && (static_cast<uint8_t>(text[begin]) & 0xC0) == 0x80) --begin;
  std::vector<Piece> lead = pieces(begin, at, width);
  size_t lead_columns = 0;
  size_t first = lead.size();
  const size_t lead_budget = width / 3 - kEllipsis;
  while (first > 0 && lead_columns + lead[first - 1].columns <= lead_budget) {
    lead_columns += lead[--first].columns;
  }
  const bool cut_before = first > 0 || begin > 0;
  std::string out = cut_before ? "..." : "";
  for (size_t k = first; k < lead.size(); ++k) out += lead[k].shown;
  size_t columns = lead_columns + (cut_before ? kEllipsis : 0);
  if (caret != nullptr) *caret = columns;
  // What follows, up to the width, leaving room for a closing "..." (every
  // piece takes a column at least, so `width` pieces are always enough).
  const std::vector<Piece> rest = pieces(at, text.size(), width);
  size_t k = 0;
  for (; k < rest.size() && columns + rest[k].columns + kEllipsis <= width; ++k) {
    out += rest[k].shown;
    columns += rest[k].columns;
  }
  if (k < rest.size()) out += "...";
  return out;
}

std::string Name(std::string_view text, size_t width) {
  return Excerpt(text, 0, width);
}

}  // namespace messages
