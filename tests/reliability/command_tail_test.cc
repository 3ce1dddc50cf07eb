// Command tails of every length DOS passes, 0 to 127 bytes, made of control
// characters, tabs, blanks, bytes above 127 and pieces of the switch: the
// calculator starts exactly when the first run of bytes above 32, with a to z
// upper-cased, is "/QX", and otherwise ends at once with 0, touching nothing;
// the order program prints its form whatever the tail.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "calc/calc_main.h"
#include "orderform/orderform_main.h"
#include "sim/scenario.h"
#include "testing/calc_host.h"
#include "testing/dump_if_failed.h"
#include "testing/expected_form.h"
#include "testing/screens.h"

namespace reliability {
namespace {

constexpr size_t kLongestTail = 127;

// What the switch test is meant to decide, written from its description.
bool SwitchGiven(const std::vector<uint8_t>& tail) {
  std::string first;
  size_t i = 0;
  while (i < tail.size() && tail[i] <= 32) ++i;
  for (; i < tail.size() && tail[i] > 32; ++i) {
    const uint8_t c = tail[i];
    first.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  return first == "/QX";
}

// Separators: every control character, the blank; and bytes that are not.
uint8_t Separator(std::mt19937& random) {
  return static_cast<uint8_t>(random() % 33);
}
uint8_t HighByte(std::mt19937& random) {
  return static_cast<uint8_t>(127 + random() % 129);
}

// Tails of exactly `length` bytes: fixed shapes around the switch, then
// random ones biased towards its pieces.
std::vector<std::vector<uint8_t>> TailsOfLength(size_t length) {
  std::mt19937 random(static_cast<unsigned>(length) * 7919 + 1);
  std::vector<std::vector<uint8_t>> tails;
  auto fill = [&](std::vector<uint8_t> head, auto&& filler) {
    if (head.size() > length) return;
    while (head.size() < length) head.push_back(filler());
    tails.push_back(head);
  };
  auto separator = [&] { return Separator(random); };
  auto high = [&] { return HighByte(random); };
  auto any = [&] { return static_cast<uint8_t>(random()); };
  // The switch behind separators, then anything after a separator.
  if (length >= 3) {
    std::vector<uint8_t> tail(length - 3);
    for (uint8_t& b : tail) b = Separator(random);
    for (uint8_t c : {'/', 'q', 'X'}) tail.push_back(c);
    tails.push_back(tail);
  }
  fill({'\t', '/', 'Q', 'x', '\t'}, any);
  fill({'/', 'Q', 'X', 0x0D}, high);
  // The switch with a byte above 127 behind it is another parameter.
  fill({'/', 'Q', 'X', 0xE9}, separator);
  fill({0xFF, '/', 'Q', 'X'}, separator);
  fill({0xA0, ' ', '/', 'Q', 'X'}, separator);
  fill({}, high);
  fill({}, separator);
  for (int n = 0; n < 8; ++n) {
    std::vector<uint8_t> tail;
    while (tail.size() < length) {
      switch (random() % 6) {
        case 0:
          tail.push_back(Separator(random));
          break;
        case 1:
          tail.push_back(HighByte(random));
          break;
        case 2:
          tail.push_back(static_cast<uint8_t>(33 + random() % 94));
          break;
        default:
          for (char c : std::string(random() % 2 ? "/QX" : "/qx"))
            tail.push_back(static_cast<uint8_t>(c));
      }
    }
    tail.resize(length);
    tails.push_back(tail);
  }
  return tails;
}

class CommandTail : public testing::TestWithParam<size_t> {};

TEST_P(CommandTail, StartsOnlyOnTheSwitch) {
  for (const std::vector<uint8_t>& tail : TailsOfLength(GetParam())) {
    std::string shown;
    for (uint8_t b : tail) shown += testing::PrintToString(static_cast<int>(b)) + " ";
    SCOPED_TRACE("tail: " + shown);
    sim::Scenario s;
    s.keys = sim::Keys("7{Snap}{Esc}");
    s.machine = testlib::MachineOf(testlib::CalcHost{}, "");
    s.machine.command_tail = tail;
    const sim::Outcome out = testlib::RunScenario(&calc::Main, s);
    ASSERT_TRUE(out.exited());
    ASSERT_EQ(out.result.exit_code, 0);
    EXPECT_EQ(out.screen.cells, s.machine.screen);
    EXPECT_EQ(out.screen.cursor_col, 9);
    EXPECT_EQ(out.screen.cursor_row, 19);
    EXPECT_EQ(out.screen.cursor_start, 4);
    EXPECT_EQ(out.screen.cursor_end, 9);
    if (SwitchGiven(tail)) {
      ASSERT_EQ(out.snapshots.size(), 1u) << "the calculator did not start";
      EXPECT_EQ(out.snapshots[0].Char(28 - 1, 5 - 1), testlib::kDoubleTopLeft);
      EXPECT_EQ(out.snapshots[0].Char(45 - 1, 7 - 1), '7');
    } else {
      EXPECT_TRUE(out.snapshots.empty()) << "the calculator started";
      EXPECT_TRUE(out.tones.empty());
    }
  }
}

// The order program takes no arguments: whatever the tail, the whole form.
TEST_P(CommandTail, OrderProgramIgnoresIt) {
  const std::vector<std::vector<uint8_t>> tails = TailsOfLength(GetParam());
  for (size_t i = 0; i < tails.size(); i += 4) {
    sim::Scenario s;
    s.keys = sim::Keys(" ");
    s.machine.command_tail = tails[i];
    const sim::Outcome out = testlib::RunScenario(&orderform::Main, s);
    ASSERT_TRUE(out.exited());
    EXPECT_EQ(out.result.exit_code, 0);
    EXPECT_EQ(out.printed, testlib::ExpectedDocument(orderform::BuildVendorSettings()));
    EXPECT_EQ(out.console, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CommandTail, testing::Range<size_t>(0, kLongestTail + 1),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return "length_" + std::to_string(info.param);
                         });

// The tables above must reach both outcomes at the lengths that allow it.
TEST(CommandTailCases, StartAndRefuseAtEveryLengthFromThree) {
  for (size_t length = 3; length <= kLongestTail; ++length) {
    int started = 0;
    int refused = 0;
    for (const auto& tail : TailsOfLength(length)) (SwitchGiven(tail) ? started : refused)++;
    EXPECT_GT(started, 0) << length;
    EXPECT_GT(refused, 0) << length;
  }
}

}  // namespace
}  // namespace reliability
