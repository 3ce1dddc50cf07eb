#include "term/display/row_composer.h"

#include <algorithm>

namespace term {

Look RowComposer::LookOf(const LookTables& looks, const Source& source, bool monochrome) {
  switch (source.kind) {
    case Source::kPc:
      return looks.Drawn(source.ch, source.attr, monochrome);
    case Source::kPcAsHost:
      return looks.AsHost(source.ch, source.attr, monochrome);
    case Source::kHost:
      return looks.Host(*source.host, false);
    case Source::kHostGap:
      return looks.Host(*source.host, true);
    case Source::kCovered:
      if (!looks.utf8())
        return Look::Char("?", looks.Host(*source.host, true).style);  // the second stand-in
      return Look::Covered();
    case Source::kEmpty:
      break;
  }
  return Look::Blank(Style{});
}

void RowComposer::Compose(const LookTables& looks, const RowScene& scene, int row, int from, int to,
                          Look* out) {
  const pc::machine::Screen& f = scene.frame;
  const HostPane* pane = scene.pane;
  // The host's wide characters pair cells across a row: with them the whole
  // row is composed, without only the cells asked for.
  if (pane != nullptr) {
    from = 0;
    to = scene.terminal_columns - 1;
  }
  const int pr = scene.rows.At(row);
  const int columns = scene.terminal_columns;
  from = std::max(from, 0);
  to = std::min(to, columns - 1);
  for (int col = from; col <= to; ++col) {
    const int pc = scene.columns.At(col);
    Source& cell = sources_[static_cast<size_t>(col)];
    cell = Source{};
    const HostCell* host =
        pane != nullptr ? pane->At(pc + scene.columns.origin(), pr + scene.rows.origin()) : nullptr;
    const bool inside = pc >= 0 && pc < f.columns && pr >= 0 && pr < f.rows;
    if (!inside) {
      if (host != nullptr) {
        cell.kind = Source::kHost;
        cell.host = host;
      }
      continue;
    }
    const size_t i = static_cast<size_t>((pr * f.columns + pc) * 2);
    if (i + 1 >= f.cells.size()) continue;
    cell.kind = Source::kPc;
    cell.ch = f.cells[i];
    cell.attr = f.cells[i + 1];
    // A cell that still shows what the host's screen had there shows the
    // host's own: its exact character and colours (not their code page 437
    // stand-ins), or the host's look of the PC's cell.
    if (scene.keep_host_cells && scene.start != nullptr && scene.start->cells[i] == cell.ch &&
        scene.start->cells[i + 1] == cell.attr) {
      cell.kind = host != nullptr ? Source::kHost : Source::kPcAsHost;
      cell.host = host;
    }
  }
  // A wide character needs both its halves side by side; a half alone
  // shows as the PC's stand-in inside the PC's screen, a blank outside.
  for (int col = from; col <= to && pane != nullptr; ++col) {
    Source& cell = sources_[static_cast<size_t>(col)];
    if (cell.kind != Source::kHost) continue;
    Source* right = col + 1 < columns ? &cell + 1 : nullptr;
    bool alone = false;
    if (cell.host->wide) {
      if (right != nullptr && right->kind == Source::kHost && right->host == cell.host + 1) {
        right->kind = Source::kCovered;
        ++col;
        continue;
      }
      alone = true;
    } else if (cell.host->text.empty()) {
      alone = true;
    }
    if (!alone) continue;
    const int pc = scene.columns.At(col);
    cell.kind =
        pc >= 0 && pc < f.columns && pr >= 0 && pr < f.rows ? Source::kPcAsHost : Source::kHostGap;
  }
  const bool monochrome = f.mode == 7;
  for (int col = from; col <= to; ++col) {
    out[col] = LookOf(looks, sources_[static_cast<size_t>(col)], monochrome);
  }
}

}  // namespace term
