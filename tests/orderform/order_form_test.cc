#include "orderform/order_form.h"

#include <gtest/gtest.h>

#include <string>

#include "orderform/orderform_main.h"
#include "orderform/printer_channel.h"
#include "runtime/text_stream.h"
#include "sim/scenario.h"
#include "testing/dump_if_failed.h"
#include "testing/expected_form.h"
#include "testing/rig.h"

namespace orderform_test {
namespace {

using orderform::VendorSettings;
using testlib::ExpectedDocument;
using testlib::ExpectedLine;
using testlib::Rig;
using testlib::SplitLines;

size_t VendorLength(const VendorSettings& v) {
  return v.VendorName.size() + v.VendorBoxLine.size() + v.VendorCityLine.size() +
         v.VendorPhoneLine.size();
}

sim::Outcome PrintWithBuildSettings() {
  sim::Scenario scenario;
  scenario.keys = sim::Keys(" ");
  return testlib::RunScenario(&orderform::Main, scenario);
}

// Prints the form with the given settings on its own, through the printer channel.
struct DirectPrint {
  std::vector<uint8_t> printed;
  int writes = 0;
};
DirectPrint PrintWith(const VendorSettings& vendor) {
  Rig rig;
  rig.Run([&](runtime::RunTime& rt) {
    runtime::TextStream stream(rt);
    orderform::OpenPrinterChannel(rt, stream);
    orderform::PrintOrderForm(rt, stream, vendor);
  });
  return DirectPrint{rig.printer().received(), rig.printer().writes()};
}

TEST(PrintOrderForm, WholeDocumentByteForByte) {
  const VendorSettings vendor = orderform::BuildVendorSettings();
  const sim::Outcome outcome = PrintWithBuildSettings();
  ASSERT_TRUE(outcome.exited());
  EXPECT_EQ(outcome.result.exit_code, 0);
  EXPECT_EQ(outcome.printed, ExpectedDocument(vendor));
  EXPECT_EQ(outcome.printed.size(), 1710 + VendorLength(vendor));
  // Each line reaches the device in one write of its own.
  EXPECT_EQ(outcome.printer_writes, 54);
  const std::vector<uint8_t> tail(outcome.printed.end() - 3, outcome.printed.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{0x0C, 0x0D, 0x0A}));
}

TEST(PrintOrderForm, LayoutRules) {
  const std::vector<std::string> lines = SplitLines(PrintWithBuildSettings().printed);
  ASSERT_EQ(lines.size(), 54u);
  auto line = [&](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };
  auto column = [&](int n, int col) { return line(n)[static_cast<size_t>(col - 1)]; };

  // Labels end with a colon in column 12; fields and vendor lines begin in column 15.
  for (int n : {5, 11, 13, 17, 19, 21}) {
    EXPECT_EQ(column(n, 12), ':') << "line " << n;
    EXPECT_EQ(line(n).substr(12, 2), "  ") << "line " << n;
  }
  for (int n : {6, 7, 8, 15}) EXPECT_EQ(line(n).substr(0, 14), std::string(14, ' '));
  for (int n : {11, 13, 15, 17}) EXPECT_EQ(line(n).substr(14), std::string(61, '_'));

  // Fill-in lines and order lines are 75 characters; the order lines end
  // with a dot in column 62, a blank, "$ " and a 10-underscore field.
  for (int n : {11, 13, 15, 17, 19, 21, 29, 31, 33, 35}) {
    EXPECT_EQ(line(n).size(), 75u) << "line " << n;
  }
  for (int n : {29, 31, 33, 35}) {
    EXPECT_EQ(column(n, 62), '.') << "line " << n;
    EXPECT_EQ(line(n).substr(62), " $ __________") << "line " << n;
    EXPECT_NE(column(n, 19), ' ') << "line " << n;
  }
  EXPECT_EQ(line(29).substr(11, 5), "_____");

  // The bonus box: 74 characters, edges in columns 8 and 74, three equal empty lines.
  for (int n = 41; n <= 49; ++n) {
    EXPECT_EQ(line(n).size(), 74u) << "line " << n;
    EXPECT_EQ(line(n).substr(0, 7), std::string(7, ' '));
    EXPECT_EQ(column(n, 8), '*') << "line " << n;
    EXPECT_EQ(column(n, 74), '*') << "line " << n;
  }
  EXPECT_EQ(line(49).substr(7), std::string(67, '*'));
  EXPECT_EQ(line(42), line(46));
  EXPECT_EQ(line(42), line(48));

  // The bonus heading and the closing line are centred on column 41.
  EXPECT_EQ(line(41).find('S') + 1 + line(41).rfind('S') + 1, 2u * 41);
  EXPECT_EQ(line(53).find_first_not_of(' ') + 1 + line(53).size(), 2u * 41);

  for (int n = 1; n <= 54; ++n) {
    if (n >= 5 && n <= 8) continue;
    EXPECT_LE(line(n).size(), 75u) << "line " << n;
  }
  EXPECT_EQ(line(54), "\f");
}

TEST(PrintOrderForm, EmptyVendorSettingsStillSendTheBlanks) {
  const DirectPrint print = PrintWith(VendorSettings{});
  EXPECT_EQ(print.printed, ExpectedDocument(VendorSettings{}));
  EXPECT_EQ(print.printed.size(), 1710u);
  const std::vector<std::string> lines = SplitLines(print.printed);
  ASSERT_EQ(lines.size(), 54u);
  EXPECT_EQ(lines[4], "    Send to:  ");
  for (size_t i = 5; i <= 7; ++i) EXPECT_EQ(lines[i], std::string(14, ' '));
}

TEST(PrintOrderForm, LongVendorLineGoesOutInBufferSizedPieces) {
  const std::string name(200, 'N');
  const VendorSettings vendor{name, "Box 1", "City", "Phone"};
  const DirectPrint print = PrintWith(vendor);
  EXPECT_EQ(print.printed, ExpectedDocument(vendor));
  // Line 5 is 216 bytes with its line end: one full 128-byte buffer, then the rest.
  EXPECT_EQ(print.writes, 55);
}

}  // namespace
}  // namespace orderform_test
