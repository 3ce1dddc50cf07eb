// A PDF file written whole or not at all: the document goes into a new file
// beside it (".NAME.PID.N.part" in the same folder), which is then renamed
// to its name; on any failure the new file is removed, so that a
// half-written PDF is never left behind.
#pragma once

#include <string>
#include <vector>

#include "paper/paper_size.h"
#include "paper/text_sheets.h"

namespace paper {

enum class Existing {
  kReplace,  // a file of that name is replaced
  kKeep,     // a file of that name stays, and the PDF is not written
};

// Writes the sheets on `paper` to `path`: "" when it is there, else why not,
// for a person ("No space left on device", "it exists already").
std::string WritePdfFile(const std::string& path, const std::vector<Sheet>& sheets,
                         const Paper& paper, Existing existing);

}  // namespace paper
