// The check that keeps the layers of docs/architecture.md: every #include of
// every source file is an edge from the file's folder to the included
// header's, and the table of layers says which edges there may be; every
// outside header belongs to a library the table names for the folder. The
// build files may put no whole source tree on an include path, and compile
// another folder's sources only where the table lets them use that folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace architecture {

// One row of the table: a folder and what it may use.
struct Layer {
  std::string folder;                // "pc/machine/"
  std::vector<std::string> folders;  // the folders it may use besides its own
  std::vector<std::string> headers;  // single headers of other folders it may use
  std::vector<std::string> outside;  // the outside libraries it may use ("POSIX", "zlib")
};

struct LayerTable {
  std::vector<Layer> layers;
  std::string error;  // why the table could not be read; empty when it was
};

// The table under the heading "## Layers": a row a folder, its first cell the
// folder in backticks, its third what the folder may use: folders and
// headers in backticks, outside libraries by name.
LayerTable ParseLayerTable(std::string_view markdown);

// A file of the tree: its path from the tree's top ("calc/key_loop.cc") and its text.
struct SourceFile {
  std::string path;
  std::string text;
};

struct Violation {
  std::string path;
  int line = 0;
  std::string what;
};

// Every edge of the files' #includes and build files the table does not allow.
std::vector<Violation> Check(const LayerTable& table, const std::vector<SourceFile>& files);

// The outside library a header in angle brackets belongs to ("the C++
// standard library", "POSIX", "libtinfo"...); empty for one it does not know.
std::string_view LibraryOf(std::string_view header);

}  // namespace architecture
