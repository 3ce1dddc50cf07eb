// PDFs written with cairo and read back with poppler's tools, as a person
// would look at them: pages, paper, the text where a text printer puts it,
// the font embedded; and never a half-written file.
#include "paper/pdf_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orderform/order_form.h"
#include "paper/cairo_library.h"
#include "testing/expected_form.h"
#include "testing/needs_tool.h"
#include "testing/printed_pages.h"

namespace paper {
namespace {

class PdfFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QA_NEEDS(CairoUnavailable().empty(), CairoUnavailable());
    QA_NEEDS(testlib::HaveProgram("pdftotext") && testlib::HaveProgram("pdffonts"),
             "poppler's pdftotext and pdffonts are not installed (Debian's poppler-utils)");
    std::string pattern = ::testing::TempDir() + "/pdf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // The names in the folder, sorted.
  std::string Listing() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
    return listing;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string folder_;
};

std::vector<Sheet> FormSheets(const Paper& paper) {
  return TextSheets(testlib::ExpectedDocument(orderform::BuildVendorSettings()),
                    LinesPerSheet(paper));
}

TEST_F(PdfFileTest, TheFormIsOnePageOfItsPaperWithItsTextAndFont) {
  const std::vector<uint8_t> form = testlib::ExpectedDocument(orderform::BuildVendorSettings());
  const std::vector<std::string> lines =
      testlib::FormAsPrinted(std::string(form.begin(), form.end()));
  ASSERT_EQ(lines.size(), 53u);  // the 54th is the form feed
  for (const char* name : {"a4", "letter"}) {
    SCOPED_TRACE(name);
    const Paper paper = *PaperNamed(name);
    const std::string path = Path(std::string(name) + ".pdf");
    ASSERT_EQ(WritePdfFile(path, FormSheets(paper), paper, Existing::kKeep), "");
    const testlib::PrintedPdf pdf = testlib::ReadPrintedPdf(path);
    ASSERT_EQ(pdf.error, "");
    ASSERT_EQ(pdf.pages.size(), 1u);
    EXPECT_NEAR(pdf.pages[0].width_pt, paper.width_pt, 0.01);
    EXPECT_NEAR(pdf.pages[0].height_pt, paper.height_pt, 0.01);
    EXPECT_EQ(pdf.pages[0].lines, lines);
    // Embedded, as a subset with its text: "ABCDEF+DejaVuSansMono ... yes yes yes".
    EXPECT_NE(pdf.fonts.find("+DejaVuSansMono "), std::string::npos) << pdf.fonts;
    EXPECT_NE(pdf.fonts.find(" yes yes yes "), std::string::npos) << pdf.fonts;
  }
  EXPECT_EQ(Listing(), "a4.pdf letter.pdf");
}

TEST_F(PdfFileTest, EachSheetIsAPageBlankOnesToo) {
  const Paper letter = *PaperNamed("letter");
  const std::string text = "FIRST\r\n\f\fTHIRD \xb0\r\n\f\r\n";
  const std::vector<Sheet> sheets =
      TextSheets(std::vector<uint8_t>(text.begin(), text.end()), LinesPerSheet(letter));
  ASSERT_EQ(WritePdfFile(Path("sheets.pdf"), sheets, letter, Existing::kKeep), "");
  const testlib::PrintedPdf pdf = testlib::ReadPrintedPdf(Path("sheets.pdf"));
  ASSERT_EQ(pdf.pages.size(), 3u) << pdf.error;
  EXPECT_EQ(pdf.pages[0].lines, std::vector<std::string>{"FIRST"});
  EXPECT_TRUE(pdf.pages[1].lines.empty());
  EXPECT_EQ(pdf.pages[2].lines, std::vector<std::string>{"THIRD \u2591"});
}

// An existing file is kept and the PDF not written, or replaced, as asked;
// either way nothing but the file itself is left in the folder.
TEST_F(PdfFileTest, AnExistingFileIsKeptOrReplacedAsAsked) {
  const Paper a4 = *PaperNamed("a4");
  std::ofstream(Path("form.pdf")) << "EARLIER";
  EXPECT_EQ(WritePdfFile(Path("form.pdf"), FormSheets(a4), a4, Existing::kKeep),
            "it exists already");
  EXPECT_EQ(Read(Path("form.pdf")), "EARLIER");
  EXPECT_EQ(Listing(), "form.pdf");
  EXPECT_EQ(WritePdfFile(Path("form.pdf"), FormSheets(a4), a4, Existing::kReplace), "");
  EXPECT_EQ(Read(Path("form.pdf")).substr(0, 5), "%PDF-");
  EXPECT_EQ(Listing(), "form.pdf");
}

// A file that cannot be written whole is not written at all: the new file
// beside it goes, whether it could not be made or filled up.
TEST_F(PdfFileTest, AFailedWriteLeavesNoFile) {
  const Paper a4 = *PaperNamed("a4");
  EXPECT_EQ(WritePdfFile(Path("missing/form.pdf"), FormSheets(a4), a4, Existing::kKeep),
            "a new file could not be made beside it: No such file or directory");
  // The file size limit stops the PDF part-way (in a child, which alone has the limit).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string why = WritePdfFile(Path("form.pdf"), FormSheets(a4), a4, Existing::kKeep);
    _exit(why == "File too large (the file size limit, ulimit -f)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Listing(), "");
}

}  // namespace
}  // namespace paper
