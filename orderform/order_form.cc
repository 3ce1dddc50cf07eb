/*
 * Prints a fixed page from a constant table in which each row holds a text and a tag naming the
 * vendor setting, if any, that follows it. The printing loop looks the tag up in the settings it
 * is given and sends text, setting and line end to the stream as one line. The order of the rows
 * is the order on paper, and a row's position also gives its line number in an error report. The
 * stream must be bound and opened before the loop starts; a failure reaches this code through the
 * stream's error code.
 */
#include "orderform/order_form.h"

#include <array>

#include "orderform/vendor_settings.h"

namespace orderform {
namespace {

// Which vendor setting follows a line's fixed text, if any.
enum class Setting : uint8_t { kNone, kName, kBox, kCity, kPhone };

// A row of the page. Nothing is put between the text and the setting, so the text itself must
// bring the blanks that place the setting in its column.
struct FormLine {
  std::string_view text;
  // A row that gives only its text keeps kNone and prints nothing more.
  Setting setting = Setting::kNone;
};

// As wide as the row text "    Send to:  " (4 blanks, 8 characters, 2 blanks), so the box, city
// and phone lines start under the vendor's name, in column 15. A change to one of the two widths
// has to be made in the other.
constexpr std::string_view kLabelBlanks = "              ";  // 14: the label column
// Kept as wide as the other rows of the bonus box; with another count of blanks the right edge
// would step out of line.
constexpr std::string_view kBoxEmpty =
    "       *                                                                 *";

// clang-format off
constexpr std::array<FormLine, kFormLines> kForm = {{
    {""},                                                                              //  1
    {""},                                                                              //  2
    {"    Order Form KVF-1"},                                                          //  3
    {""},                                                                              //  4
    {"    Send to:  ", Setting::kName},                                                //  5
    {kLabelBlanks, Setting::kBox},                                                     //  6
    {kLabelBlanks, Setting::kCity},                                                    //  7
    {kLabelBlanks, Setting::kPhone},                                                   //  8
    {""},                                                                              //  9
    {""},                                                                              // 10
    {"       Name:  _____________________________________________________________"},  // 11
    {""},                                                                              // 12
    {"    Address:  _____________________________________________________________"},  // 13
    {""},                                                                              // 14
    {"              _____________________________________________________________"},  // 15
    {""},                                                                              // 16
    {"       City:  _____________________________________________________________"},  // 17
    {""},                                                                              // 18
    {"      State:  __________________________________ Zip Code: ________________"},  // 19
    {""},                                                                              // 20
    {"    Country:  __________________________________ Phone: (____) ____________"},  // 21
    {""},                                                                              // 22
    {""},                                                                              // 23
    {""},                                                                              // 24
    {""},                                                                              // 25
    {""},                                                                              // 26
    {"                  Please circle diskette size:  5.25\"   3.5\""},                 // 27
    {""},                                                                              // 28
    {"           _____  Copy/Copies of Quillamonder at $20.00....... $ __________"},  // 29
    {""},                                                                              // 30
    {"                  Qualtenbrooker residents add 5 % Sales Tax.. $ __________"},  // 31
    {""},                                                                              // 32
    {"                  OVERSEAS ONLY add $5.00 Shipping & Handling. $ __________"},  // 33
    {""},                                                                              // 34
    {"                  TOTAL U.S. DOLLARS ENCLOSED................. $ __________"},  // 35
    {""},                                                                              // 36
    {""},                                                                              // 37
    {""},                                                                              // 38
    {""},                                                                              // 39
    {""},                                                                              // 40
    {"       *******************  S P E C I A L   B O N U S  *******************"},   // 41
    {kBoxEmpty},                                                                       // 42
    {"       *         Please include an evaluation copy of the Z.K.Q.         *"},   // 43
    {"       *   YES   Presentation Programs with my order at no additional    *"},   // 44
    {"       *         cost.                                                   *"},   // 45
    {kBoxEmpty},                                                                       // 46
    {"       *              ( Circle YES to receive Bonus Software )           *"},   // 47
    {kBoxEmpty},                                                                       // 48
    {"       *******************************************************************"},   // 49
    {""},                                                                              // 50
    {""},                                                                              // 51
    {""},                                                                              // 52
    {"                                T H A N K   Y O U"},                             // 53
    {"\f"},                                                                            // 54
}};
// clang-format on

std::string_view SettingText(Setting setting, const VendorSettings& vendor) {
  // Each enumerator has its case and there is no default, which lets a compiler warn when a
  // setting is added without one.
  switch (setting) {
    case Setting::kName:
      return vendor.VendorName;
    case Setting::kBox:
      return vendor.VendorBoxLine;
    case Setting::kCity:
      return vendor.VendorCityLine;
    case Setting::kPhone:
      return vendor.VendorPhoneLine;
    case Setting::kNone:
      break;
  }
  // An empty view adds no characters, so the caller can write the result for each row without
  // first testing for a setting.
  return {};
}

}  // namespace

VendorSettings BuildVendorSettings() {
  // The values are matched to the fields by position. All four fields have the same type, so two
  // values in the wrong order would still compile and only show on paper.
  return VendorSettings{build::kVendorName, build::kVendorBoxLine, build::kVendorCityLine,
                        build::kVendorPhoneLine};
}

// The settings are views, so the characters behind them must stay alive until the last row is
// written.
void PrintOrderForm(runtime::RunTime& run_time, runtime::TextStream& printer_stream,
                    const VendorSettings& vendor) {
  // kFormLines sizes the table as well as the loop: a row too many does not compile, while a
  // missing one leaves an empty FormLine at the end, which prints as a blank line.
  for (int i = 0; i < kFormLines; ++i) {
    const FormLine& line = kForm[static_cast<size_t>(i)];
    // The text goes first because it carries the column's blanks: for i = 5 that is 14 blanks,
    // then the box line.
    printer_stream.Write(line.text);
    printer_stream.Write(SettingText(line.setting, vendor));
    printer_stream.WriteLine();  // a device gets the whole line in one write
    // Tested inside the loop so that a failure stops the page at the row where it shows. An error
    // left over from opening the channel is found here too, after the first row.
    if (printer_stream.error_code() != 0) {
      // The table counts from 0 and the report from 1: an error found after the vendor's name, at
      // i = 4, is reported at 0002h:0005h.
      run_time.RunError(printer_stream.error_code(),
                        pc::FarAddr{kFormPlaceSegment, static_cast<uint16_t>(i + 1)});
    }
  }
}

}  // namespace orderform
