/*
 * Checks a source tree against a markdown table of layers, which says what folders, single headers
 * and outside libraries the files of a folder may use. ParseLayerTable turns the table into rows.
 * Check places each file in a row by its path and passes it to CheckBuildFile or CheckSource,
 * which go through its text line by line and add violations to one list. Nothing is read from
 * disk: the caller hands in paths and texts, with paths written from the top of the tree as the
 * table's folders are.
 */
#include "tests/architecture/layer_check.h"

#include <algorithm>
#include <array>
#include <set>

namespace architecture {
namespace {

// CheckSource lets this one pass for any layer without looking in the row, so a table need not
// list it.
constexpr std::string_view kStandardLibrary = "the C++ standard library";

// The outside libraries a table may name, by the names it uses.
constexpr std::array<std::string_view, 10> kLibraries = {
    kStandardLibrary, "POSIX",   "Linux",      "libtinfo",         "ALSA",
    "zlib",           "unicorn", "GoogleTest", "Google Benchmark", "emscripten",
};

// substr stops at the end of the text, so a text shorter than the prefix compares unequal and
// nothing is thrown.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The sizes are compared first: for a shorter text the subtraction would wrap round and substr
// would throw.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The carriage return goes too, so lines that end in CR LF read like the others.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The views point into `text`, which must outlive them. Blank lines are kept, so that counting the
// views gives line numbers; a newline at the very end adds no line: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The cells of a table row "| a | b | c |".
std::vector<std::string_view> Cells(std::string_view row) {
  std::vector<std::string_view> cells;
  row = Trim(row);
  // A line that does not start with a bar has no cells, which is how ParseLayerTable knows that
  // the table is over.
  if (!StartsWith(row, "|")) return cells;
  row.remove_prefix(1);
  while (!row.empty()) {
    const size_t bar = row.find('|');
    cells.push_back(Trim(row.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    row.remove_prefix(bar + 1);
  }
  if (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

// The texts in backticks, and the cell with them left out.
std::vector<std::string> Quoted(std::string_view cell, std::string* rest) {
  // From "`base/`, POSIX" the list gets base/ and `rest` gets ", POSIX". `rest` is added to, not
  // cleared, and may be null.
  std::vector<std::string> quoted;
  for (size_t at = 0; at < cell.size();) {
    const size_t open = cell.find('`', at);
    const size_t close = open == std::string_view::npos ? open : cell.find('`', open + 1);
    // A backtick without a partner is plain text: it goes into `rest` with what follows it.
    if (close == std::string_view::npos) {
      if (rest != nullptr) rest->append(cell.substr(at));
      break;
    }
    if (rest != nullptr) rest->append(cell.substr(at, open - at));
    quoted.emplace_back(cell.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return quoted;
}

// The folder of `layer` that `path` lies in: the row's folder, or for a row
// of sub-folders ("tests/*/") the one of them; empty when it is in none.
std::string FolderIn(const Layer& layer, std::string_view path) {
  const size_t star = layer.folder.find("*/");
  if (star == std::string::npos) return StartsWith(path, layer.folder) ? layer.folder : "";
  const std::string_view parent = std::string_view(layer.folder).substr(0, star);
  if (!StartsWith(path, parent)) return "";
  const size_t slash = path.find('/', parent.size());
  // A file directly in the parent has no further slash and so lies in none of the sub-folders.
  if (slash == std::string_view::npos || slash == parent.size()) return "";
  return std::string(path.substr(0, slash + 1));
}

// The layer a path lies in, the row's folder its own: the row whose folder
// is the longest start of the path.
struct Placed {
  // Null when no row fits. It points into the table, which must outlive it with its rows unmoved.
  const Layer* layer = nullptr;
  std::string folder;  // the folder itself, for a row of sub-folders the one of them
};

Placed LayerOf(const LayerTable& table, std::string_view path) {
  Placed best;
  for (const Layer& layer : table.layers) {
    const std::string folder = FolderIn(layer, path);
    if (!folder.empty() &&
        (best.layer == nullptr || layer.folder.size() > best.layer->folder.size())) {
      best = Placed{&layer, folder};
    }
  }
  return best;
}

bool Has(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The slash is kept, so that a header's name can be appended directly; a file at the top of the
// tree gives an empty string.
std::string DirectoryOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

struct Include {
  int line = 0;
  std::string header;
  bool angle = false;
};

// Reads lines without preprocessing, so an include under an #if counts whatever its condition.
std::vector<Include> IncludesOf(std::string_view text) {
  std::vector<Include> includes;
  int number = 0;
  for (std::string_view line : Lines(text)) {
    ++number;
    line = Trim(line);
    if (!StartsWith(line, "#")) continue;
    line.remove_prefix(1);
    // Blanks may stand on both sides of the #, as in "  #  include <vector>".
    line = Trim(line);
    if (!StartsWith(line, "include")) continue;
    line = Trim(line.substr(7));
    if (line.empty()) continue;
    // A name that starts with neither < nor a quote, such as a macro, has no closing character and
    // is passed over.
    const char close = line[0] == '<' ? '>' : line[0] == '"' ? '"' : 0;
    const size_t end = close == 0 ? std::string_view::npos : line.find(close, 1);
    if (end == std::string_view::npos) continue;
    includes.push_back(Include{number, std::string(line.substr(1, end - 1)), close == '>'});
  }
  return includes;
}

bool IsSource(std::string_view path) {
  return EndsWith(path, ".cc") || EndsWith(path, ".h") || EndsWith(path, ".S");
}

bool IsBuildFile(std::string_view path) {
  return EndsWith(path, "CMakeLists.txt") || EndsWith(path, ".cmake");
}

// Whether `layer` may include `header` (a path of the tree) from a file in `directory`.
std::string IncludeFault(const LayerTable& table, const Placed& from,
                         const std::set<std::string>& paths, const std::string& directory,
                         const std::string& header) {
  if (paths.count(directory + header) != 0) return {};  // beside the file, by its own name
  const Placed target = LayerOf(table, header);
  // The header is taken as a path from the top of the tree, so a library's header in quotes ends
  // up here too.
  if (target.layer == nullptr) {
    return "includes \"" + header + "\", which is in no folder of the table";
  }
  if (target.folder == from.folder || Has(from.layer->folders, target.layer->folder) ||
      Has(from.layer->headers, header)) {
    return {};
  }
  return from.folder + " may not use " + target.folder + " (it includes \"" + header + "\")";
}

void CheckSource(const LayerTable& table, const Placed& from, const std::set<std::string>& paths,
                 const SourceFile& file, std::vector<Violation>& out) {
  // `from.layer` must not be null: Check reports a source without a layer itself and does not call
  // this.
  const Layer& layer = *from.layer;
  const std::string directory = DirectoryOf(file.path);
  for (const Include& include : IncludesOf(file.text)) {
    std::string fault;
    if (include.angle) {
      const std::string_view library = LibraryOf(include.header);
      // An unknown library is a fault rather than let through, so a new one has to be added to
      // LibraryOf, and to kLibraries for a table to be able to allow it.
      if (library.empty()) {
        fault = "includes <" + include.header + ">, of a library the check does not know";
      } else if (library != kStandardLibrary && !Has(layer.outside, library)) {
        fault = from.folder + " may not use " + std::string(library) + " (it includes <" +
                include.header + ">)";
      }
    } else {
      fault = IncludeFault(table, from, paths, directory, include.header);
    }
    if (!fault.empty()) out.push_back(Violation{file.path, include.line, fault});
  }
}

// In a build file: no whole source tree on an include path, and sources of
// other folders only from folders the table lets its folder use.
void CheckBuildFile(const LayerTable& table, const Placed& from, const SourceFile& file,
                    std::vector<Violation>& out) {
  int number = 0;
  bool in_include_call = false;  // inside an include_directories(...) that goes on over lines
  for (std::string_view line : Lines(file.text)) {
    ++number;
    // This finds target_include_directories( as well, since it ends in the same text.
    const size_t call = line.find("include_directories(");
    const bool call_here = call != std::string_view::npos;
    for (std::string_view root : {"${PROJECT_SOURCE_DIR}", "${CMAKE_SOURCE_DIR}"}) {
      for (size_t at = line.find(root); at != std::string_view::npos;
           at = line.find(root, at + 1)) {
        const std::string_view after = line.substr(at + root.size());
        // "${PROJECT_SOURCE_DIR}" on its own is the whole tree; "${PROJECT_SOURCE_DIR}/term" is
        // one folder of it and passes.
        const bool whole_tree = after.empty() || after[0] == ' ' || after[0] == ')' ||
                                after[0] == '"' || after[0] == '\t';
        const std::string_view before = line.substr(0, at);
        // The root is on an include path inside a call left open by an earlier line, after a
        // call's opening on this line, or right behind -I or -isystem. `call < at` leaves out a
        // root that stands before the call.
        const bool include_path = in_include_call || (call_here && call < at) ||
                                  EndsWith(before, "-I") || EndsWith(before, "-isystem ");
        if (whole_tree && include_path) {
          out.push_back(Violation{file.path, number,
                                  "puts the whole source tree on an include path, where every "
                                  "target sees every header"});
          continue;
        }
        // A build file in no folder of the table, such as one at the top of the tree, is held to
        // the include path rule alone.
        if (from.layer == nullptr || after.empty() || after[0] != '/') continue;
        // The path runs to the next blank, bracket or quote: "/term/a.cc)" gives "term/a.cc".
        size_t end = 1;
        while (end < after.size() && after[end] != ' ' && after[end] != ')' && after[end] != '"') {
          ++end;
        }
        const std::string source(after.substr(1, end - 1));
        if (!EndsWith(source, ".cc") && !EndsWith(source, ".S")) continue;
        const Placed target = LayerOf(table, source);
        // A row that lists a single header also allows its source to be compiled: term/a.h covers
        // term/a.cc.
        const std::string header = source.substr(0, source.rfind('.')) + ".h";
        if (target.layer == nullptr) {
          out.push_back(
              Violation{file.path, number, "compiles " + source + ", in no folder of the table"});
        } else if (target.folder != from.folder &&
                   !Has(from.layer->folders, target.layer->folder) &&
                   !Has(from.layer->headers, header)) {
          out.push_back(Violation{
              file.path, number,
              from.folder + " may not use " + target.folder + " (it compiles " + source + ")"});
        }
      }
    }
    // Changed only after the line has been checked, since it tells the state in which the next
    // line starts. A call that closes on its own line leaves it false.
    if (call_here)
      in_include_call = line.find(')', call) == std::string_view::npos;
    else if (in_include_call && line.find(')') != std::string_view::npos)
      in_include_call = false;
  }
}

}  // namespace

LayerTable ParseLayerTable(std::string_view markdown) {
  LayerTable table;
  bool in_section = false;
  bool in_table = false;
  for (std::string_view line : Lines(markdown)) {
    // Reading ends at the next heading of this level. A "### " heading does not match, so the
    // section may have parts.
    if (StartsWith(line, "## ")) {
      if (in_section) break;
      in_section = Trim(line.substr(3)) == "Layers";
      continue;
    }
    if (!in_section) continue;
    const std::vector<std::string_view> cells = Cells(line);
    if (cells.empty()) {
      // Text before the table is skipped, but the first line without cells after it ends the
      // reading, so a second table in the section is not read.
      if (in_table) break;
      continue;
    }
    in_table = true;
    if (cells.size() < 3) continue;
    const std::vector<std::string> folder = Quoted(cells[0], nullptr);
    if (folder.size() != 1 || !EndsWith(folder[0], "/")) continue;  // the header row, the rule
    Layer layer;
    layer.folder = folder[0];
    std::string rest;
    // The closing slash tells folders from single headers. The second cell is not read.
    for (const std::string& used : Quoted(cells[2], &rest)) {
      (EndsWith(used, "/") ? layer.folders : layer.headers).push_back(used);
    }
    // Libraries are searched for as plain text outside the backticks, so a quoted folder or header
    // with "zlib" in its name does not allow the library.
    for (std::string_view library : kLibraries) {
      if (rest.find(library) != std::string::npos) layer.outside.emplace_back(library);
    }
    table.layers.push_back(std::move(layer));
  }
  if (table.layers.empty()) table.error = "no table of layers under \"## Layers\"";
  // A folder without a row could never be matched, so a misspelt name would go unnoticed. One
  // error is kept, the last found, and the rows are returned with it, so the caller has to look at
  // `error`.
  for (const Layer& layer : table.layers) {
    for (const std::string& used : layer.folders) {
      const bool has_row = std::any_of(table.layers.begin(), table.layers.end(),
                                       [&](const Layer& row) { return row.folder == used; });
      if (!has_row)
        table.error = layer.folder + " may use " + used + ", which has no row of its own";
    }
  }
  return table;
}

std::vector<Violation> Check(const LayerTable& table, const std::vector<SourceFile>& files) {
  // The paths are gathered before any file is checked, since an include may name a file that comes
  // later in the list.
  std::set<std::string> paths;
  for (const SourceFile& file : files) paths.insert(file.path);
  std::vector<Violation> out;
  for (const SourceFile& file : files) {
    const Placed placed = LayerOf(table, file.path);
    if (IsBuildFile(file.path)) {
      CheckBuildFile(table, placed, file, out);
    } else if (IsSource(file.path)) {
      if (placed.layer == nullptr) {
        out.push_back(Violation{file.path, 0, "a source in a folder the table does not name"});
      } else {
        CheckSource(table, placed, paths, file, out);
      }
    }
  }
  return out;
}

// An empty result means an unknown library. The names must be spelt as in kLibraries, since
// CheckSource looks for them in the row's list. They are string literals, so the view stays valid
// after `header` is gone.
std::string_view LibraryOf(std::string_view header) {
  const auto under = [&](std::string_view folder) { return StartsWith(header, folder); };
  const auto one_of = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), header) != names.end();
  };
  // <vector>, <cstdint>: no extension, no folder; and the C library's own headers.
  if (header.find('.') == std::string_view::npos && header.find('/') == std::string_view::npos) {
    return kStandardLibrary;
  }
  if (one_of({"assert.h", "ctype.h", "errno.h", "float.h", "inttypes.h", "limits.h", "locale.h",
              "math.h", "setjmp.h", "signal.h", "stdarg.h", "stddef.h", "stdint.h", "stdio.h",
              "stdlib.h", "string.h", "time.h", "wchar.h"})) {
    return kStandardLibrary;
  }
  // The whole of sys/ counts as POSIX, even headers that belong to Linux, such as <sys/epoll.h>.
  if (under("sys/") || under("netinet/") || under("arpa/") ||
      one_of({"unistd.h", "fcntl.h", "poll.h", "termios.h", "langinfo.h", "spawn.h", "pthread.h",
              "dirent.h", "pty.h", "sched.h", "pwd.h", "glob.h", "dlfcn.h", "strings.h"})) {
    return "POSIX";
  }
  if (under("linux/")) return "Linux";
  if (header == "term.h") return "libtinfo";  // terminfo, without ncurses' screen library
  if (under("alsa/")) return "ALSA";
  if (header == "zlib.h") return "zlib";
  if (under("unicorn/")) return "unicorn";
  // GoogleMock goes under GoogleTest, as kLibraries has no name for it.
  if (under("gtest/") || under("gmock/")) return "GoogleTest";
  if (under("benchmark/")) return "Google Benchmark";
  if (under("emscripten/") || header == "emscripten.h") return "emscripten";
  return {};
}

}  // namespace architecture
