// Animated PNGs: the encoder's frames read back by a reader of the format,
// and pcsim's animation of a run against the screens the run presented.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "apps/pcsim_animation.h"
#include "apps/pcsim_run.h"
#include "apps/programs.h"
#include "picture/apng_writer.h"
#include "picture/render.h"
#include "sim/scenario.h"
#include "tests/picture/apng_reader.h"

namespace picture {
namespace {

using picture_test::Apng;
using picture_test::ReadApng;

Picture Filled(uint8_t index, int width = 4, int height = 3) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width * height), index);
  return p;
}

TEST(ApngEncoder, FramesReadBackWithTheirTimes) {
  ApngEncoder encoder;
  Picture b = Filled(1);
  b.pixels[5] = 9;  // one pixel differs from the picture before
  ASSERT_TRUE(encoder.Add(Filled(1), 40));
  ASSERT_TRUE(encoder.Add(Filled(1), 60));  // the same: the frame before lasts longer
  ASSERT_TRUE(encoder.Add(Filled(7), 0));   // never seen: left out
  ASSERT_TRUE(encoder.Add(b, 70'000));      // longer than 16 bits of milliseconds
  ASSERT_TRUE(encoder.Add(Filled(2), 5));
  const Apng apng = ReadApng(encoder.Finish());
  ASSERT_TRUE(apng.ok) << apng.error;
  EXPECT_EQ(apng.width, 4u);
  EXPECT_EQ(apng.height, 3u);
  EXPECT_EQ(apng.plays, 0u);
  ASSERT_EQ(apng.frames_announced, 3u);
  ASSERT_EQ(apng.frames.size(), 3u);
  EXPECT_EQ(apng.frames[0].pixels, Filled(1).pixels);
  EXPECT_EQ(apng.frames[0].delay_ms, 100);
  EXPECT_EQ(apng.frames[1].pixels, b.pixels);
  EXPECT_EQ(apng.frames[1].delay_ms, 70'000);
  EXPECT_EQ(apng.frames[2].pixels, Filled(2).pixels);
  EXPECT_EQ(apng.frames[2].delay_ms, 5);
}

TEST(ApngEncoder, LimitsAreKept) {
  ApngEncoder few(AnimationLimits{2, 1 << 20});
  for (uint8_t i = 0; i < 3; ++i) few.Add(Filled(i), 10);
  EXPECT_TRUE(few.Finish().empty());
  EXPECT_EQ(few.error(), "more than 2 frames");
  ApngEncoder small(AnimationLimits{100, 64});
  bool added = true;
  for (uint8_t i = 0; i < 10 && added; ++i) added = small.Add(Filled(i, 64, 64), 10);
  EXPECT_TRUE(small.Finish().empty());
  EXPECT_EQ(small.error(), "more than 64 bytes");
  ApngEncoder none;
  EXPECT_TRUE(none.Finish().empty());
  EXPECT_EQ(none.error(), "no frame to show");
}

class PcsimApng : public ::testing::Test {
 protected:
  void SetUp() override {
    const FontLoad load = LoadVgaFont();
    ASSERT_TRUE(load.ok) << load.error;
    font_ = load.font;
    path_ = std::filesystem::temp_directory_path() / ("apng_test_" + std::to_string(getpid()));
  }
  void TearDown() override { std::filesystem::remove(path_); }

  std::vector<uint8_t> Run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    EXPECT_EQ(apps::RunPcsim(args, out, err), 0) << err.str();
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  CodePageFont font_;
  std::filesystem::path path_;
};

TEST_F(PcsimApng, EveryScreenForItsTimeWithTheCursorBlinking) {
  const std::string keys =
      "1{Wait:1000}2{Wait:250}+{Wait:30}{F5}{Wait:40}{Up}{Wait:20}{Enter}{Esc}";
  const Apng apng = ReadApng(Run({"--keys", keys, "--apng", path_.string(), "calc", "/QX"}));
  ASSERT_TRUE(apng.ok) << apng.error;
  EXPECT_EQ(apng.width, 720u);
  EXPECT_EQ(apng.height, 400u);
  EXPECT_EQ(apng.frames_announced, apng.frames.size());

  // The same run, with the screens it presented and when.
  sim::Scenario scenario;
  scenario.machine.command_tail = sim::CommandTail("/QX");
  scenario.machine.program_path = std::string(apps::FindProgram("calc")->default_path);
  scenario.keys = sim::Keys(keys);
  scenario.frame_limit = apps::kMaxAnimationScreens;
  const sim::Outcome run = sim::RunScenario(apps::FindProgram("calc")->main, scenario);
  ASSERT_GT(run.frames.size(), 5u);

  // Each frame of the file, at the middle of its time, shows the screen
  // presented then: with the cursor in the blink's on phases, without in
  // the off ones.
  double at_ms = static_cast<double>(run.frames[0].at_us) / 1000;
  size_t cursor_phases = 0;
  size_t screens_seen = 0;
  size_t last_screen = SIZE_MAX;
  for (size_t j = 0; j < apng.frames.size(); ++j) {
    const double middle_us = (at_ms + apng.frames[j].delay_ms / 2) * 1000;
    size_t i = 0;
    while (i + 1 < run.frames.size() && run.frames[i + 1].at_us <= middle_us) ++i;
    sim::Screen hidden = run.frames[i].screen;
    hidden.cursor_visible = false;
    const Picture on = RenderScreen(run.frames[i].screen, font_);
    const Picture off = RenderScreen(hidden, font_);
    if (on.pixels == off.pixels) {
      EXPECT_EQ(apng.frames[j].pixels, on.pixels) << "frame " << j;
    } else {
      const bool phase_on = static_cast<uint64_t>(middle_us * 1000) / apps::kCursorPhaseNs % 2 == 0;
      EXPECT_EQ(apng.frames[j].pixels, phase_on ? on.pixels : off.pixels) << "frame " << j;
      EXPECT_LE(apng.frames[j].delay_ms, 115) << "frame " << j;
      ++cursor_phases;
    }
    if (i != last_screen) ++screens_seen;
    last_screen = i;
    at_ms += apng.frames[j].delay_ms;
  }
  // Every screen the run presented shows, except those that lasted no
  // millisecond (keys typed at once in machine time).
  size_t lasting = 0;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    lasting += (apps::ScreenEndUs(run, i) + 500) / 1000 > (run.frames[i].at_us + 500) / 1000;
  }
  EXPECT_GE(lasting, 6u);
  EXPECT_EQ(screens_seen, lasting);
  // The last screen (the host's, given back, its cursor visible) blinks for
  // the second it is held.
  EXPECT_GE(cursor_phases, 8u);
  EXPECT_NEAR(at_ms, static_cast<double>(run.elapsed_us + apps::kLastScreenHoldUs) / 1000, 0.5);
}

TEST_F(PcsimApng, ScaledAndBounded) {
  const Apng apng = ReadApng(
      Run({"--keys", "{Esc}", "--apng", path_.string(), "--apng-scale", "2", "calc", "/QX"}));
  ASSERT_TRUE(apng.ok) << apng.error;
  EXPECT_EQ(apng.width, 1440u);
  EXPECT_EQ(apng.height, 800u);
  for (const char* scale : {"0", "5", "x"}) {
    std::ostringstream out, err;
    EXPECT_EQ(apps::RunPcsim({"--apng-scale", scale, "calc"}, out, err), 2) << scale;
    EXPECT_NE(err.str().find("--apng-scale takes 1 to 4"), std::string::npos) << err.str();
  }
  // The limit counts the screens that show: a paste of 12,000 keys, taken
  // in no time, is one screen long in an APNG; a cast holds every screen and
  // refuses it, as an APNG refuses more than 10,000 screens that show.
  std::string paste, slow;
  for (int i = 0; i < 6000; ++i) paste += "1C";
  for (int i = 0; i < 5001; ++i) slow += "1{Wait:1}C{Wait:1}";
  const struct {
    std::string keys;
    const char* option;
    int status;
    const char* says;
  } cases[] = {
      {paste, "--apng", 0, ""},
      {paste, "--cast", 1, "more than 10000 screens, more than an animation holds"},
      {slow, "--apng", 1, "more than 10000 screens that show, more than an animation holds"},
  };
  for (const auto& c : cases) {
    const std::string file = path_.string() + ".many";
    std::ostringstream out, err;
    EXPECT_EQ(apps::RunPcsim({"--keys", c.keys, c.option, file, "calc", "/QX"}, out, err), c.status)
        << c.option << err.str();
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    EXPECT_EQ(std::filesystem::exists(file), c.status == 0) << c.option;
    std::filesystem::remove(file);
  }
}

}  // namespace
}  // namespace picture
