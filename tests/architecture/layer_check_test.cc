// The layers of docs/architecture.md hold in the whole tree, and the check
// would catch each way a layer has been broken before.
#include "tests/architecture/layer_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_names.h"

namespace architecture {
namespace {

namespace fs = std::filesystem;

// Reads in binary so the text arrives byte for byte, with no line-end translation. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parsed afresh from the document on each call, so the tests run against the rules as written
// there and share no state.
LayerTable TheTable() {
  return ParseLayerTable(ReadFile(fs::path(QA_SOURCE_DIR) / "docs" / "architecture.md"));
}

// Every source and build file of the tree, but the build folders' and what
// the project did not write.
std::vector<SourceFile> TheTree() {
  std::vector<SourceFile> files;
  const fs::path root(QA_SOURCE_DIR);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    // Matches by prefix and at any depth: "build-dos" or a nested "build" is skipped as well as a
    // top-level one, and so is a source folder whose name happens to begin that way.
    if (it->is_directory() &&
        (name.starts_with(".") || name.starts_with("build") || name == "node_modules")) {
      // The continue alone would not keep the walk out: the next ++it would still descend into the
      // folder unless this call comes first.
      it.disable_recursion_pending();
      continue;
    }
    // Directories that are not skipped end here too, but the iterator still goes down into them.
    if (!it->is_regular_file()) continue;
    // Relative to the top and with forward slashes on every platform, the form in which the table
    // writes its folders, such as "pc/machine/".
    const std::string path = fs::relative(it->path(), root).generic_string();
    // Nothing is filtered by extension, so documents and data files reach Check as well.
    files.push_back(SourceFile{path, ReadFile(it->path())});
  }
  return files;
}

// One line for each violation, as in "runtime/heap.cc:1: runtime/ may not use POSIX", and an empty
// string for none. Comparing with "" therefore prints the whole list on failure, and the fault
// texts of Break depend on this format.
std::string Listed(const std::vector<Violation>& violations) {
  std::string text;
  for (const Violation& v : violations) {
    text += v.path + ":" + std::to_string(v.line) + ": " + v.what + "\n";
  }
  return text;
}

TEST(LayerTable, TheArchitectureDocumentHasIt) {
  const LayerTable table = TheTable();
  EXPECT_EQ(table.error, "");
  // A floor, not the exact count: it catches a table that parses without error but loses most of
  // its rows.
  EXPECT_GE(table.layers.size(), 15u);
}

TEST(LayerTable, EveryIncludeOfTheTreeIsAnEdgeItAllows) {
  const LayerTable table = TheTable();
  ASSERT_EQ(table.error, "");
  const std::vector<SourceFile> tree = TheTree();
  // Guards against an empty pass: a walk that found few or no files would also give no violations.
  ASSERT_GT(tree.size(), 300u);
  EXPECT_EQ(Listed(Check(table, tree)), "");
}

// The breaks the layers once had, each as the file that had it, checked
// against the table as it stands.
struct Break {
  const char* what;
  // Given to Check in place of the real tree; the paths decide the folders, and the files need not
  // exist on disk.
  std::vector<SourceFile> files;
  // Part of the Listed text, so a case may leave out the path and line or stop early.
  const char* fault;  // what the check says
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Break.
void PrintTo(const Break& b, std::ostream* os) {
  *os << b.what;
}

class KnownBreak : public testing::TestWithParam<Break> {};

TEST_P(KnownBreak, IsCaught) {
  const LayerTable table = TheTable();
  ASSERT_EQ(table.error, "");
  // Since the table is the real one, a document changed to allow one of these edges makes its case
  // fail.
  const std::string found = Listed(Check(table, GetParam().files));
  // Further violations do not matter as long as the expected one is among them.
  EXPECT_NE(found.find(GetParam().fault), std::string::npos) << found;
}

// The number in a fault is the line of the offending text: 2 where the include or the path comes
// after one "\n", and 0 for a complaint about the file as a whole, as with the empty
// extras/helper.cc.
INSTANTIATE_TEST_SUITE_P(
    Breaks, KnownBreak,
    testing::Values(
        Break{"the calculator asks the BIOS for the cursor itself",
              {{"calc/key_loop.cc", "#include \"calc/calc_state.h\"\n#include \"pc/bios.h\"\n"}},
              "calc/key_loop.cc:2: calc/ may not use pc/"},
        Break{"the terminal's devices assemble the machine",
              {{"term/front_end.cc",
                "#include \"term/front_end.h\"\n#include \"pc/machine/machine.h\"\n"}},
              "term/front_end.cc:2: term/ may not use pc/machine/"},
        Break{"the terminal's devices assemble the run time",
              {{"term/front_end.cc", "#include \"runtime/run_time.h\"\n"}},
              "term/front_end.cc:1: term/ may not use runtime/"},
        Break{"the terminal's display reaches into its input for the too-small wait",
              {{"term/display/terminal_display.h", "#include \"term/input/tty_line.h\"\n"}},
              "term/display/terminal_display.h:1: term/display/ may not use term/input/"},
        Break{"the DOS probe includes a test's header",
              {{"dos/probe_com.cc", "#include \"tests/dos_conformance/probe_program.h\"\n"}},
              "dos/probe_com.cc:1: dos/ may not use tests/"},
        Break{"the DOS build compiles a test's source",
              {{"dos/CMakeLists.txt",
                "add_library(probe_program STATIC "
                "${PROJECT_SOURCE_DIR}/tests/dos_conformance/probe_program.cc)\n"}},
              "dos/CMakeLists.txt:1: dos/ may not use tests/"},
        Break{"the reliability tests include a fuzzer's session",
              {{"tests/reliability/calc_session_test.cc", "#include \"fuzz/calc_session.h\"\n"}},
              "tests/reliability/ may not use fuzz/"},
        Break{"a fuzzer's session includes a test's expected form",
              {{"fuzz/orderform_session.h", "#include \"tests/orderform/expected_form.h\"\n"}},
              "fuzz/ may not use tests/"},
        Break{"one test folder includes another's rig",
              {{"tests/orderform/orderform_flow_test.cc",
                "#include \"tests/orderform_screen/rig.h\"\n"},
               {"tests/orderform_screen/rig.h", ""}},
              "tests/orderform/orderform_flow_test.cc:1: tests/orderform/ may not use "
              "tests/orderform_screen/"},
        Break{"the whole tree on the pc layer's include path",
              {{"pc/CMakeLists.txt",
                "target_include_directories(pc PUBLIC ${PROJECT_SOURCE_DIR})\n"}},
              "pc/CMakeLists.txt:1: puts the whole source tree on an include path"},
        Break{"the whole tree on a test's include path, over two lines",
              {{"tests/dos_conformance/CMakeLists.txt",
                "target_include_directories(probe_program\n  PUBLIC ${PROJECT_SOURCE_DIR})\n"}},
              "tests/dos_conformance/CMakeLists.txt:2: puts the whole source tree"},
        Break{"a program layer uses the host's system",
              {{"runtime/heap.cc", "#include <unistd.h>\n"}},
              "runtime/heap.cc:1: runtime/ may not use POSIX"},
        Break{"a header of a library the check does not know",
              {{"sim/report.cc", "#include <json/json.h>\n"}},
              "of a library the check does not know"},
        Break{"a source in a folder without a row",
              {{"extras/helper.cc", ""}},
              "extras/helper.cc:0: a source in a folder the table does not name"}),
    testlib::PrintedName());

TEST(LayerTable, AFileMayIncludeWhatLiesBesideIt) {
  const LayerTable table = TheTable();
  // The bare "calc_fixture.h" names no folder and must count as an edge within
  // tests/calc_program/, while the second file's include needs the table to let that folder use
  // testing/.
  const std::vector<SourceFile> files = {
      {"tests/calc_program/window_test.cc", "#include \"calc_fixture.h\"\n"},
      {"tests/calc_program/calc_fixture.h", "#include \"testing/screens.h\"\n"},
  };
  EXPECT_EQ(Listed(Check(table, files)), "");
}

}  // namespace
}  // namespace architecture
