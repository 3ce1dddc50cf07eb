/*
 * Checks how the settings are read from environment variables, without touching the real
 * environment. The tests put their variables in a map, pass it through one helper to ReadSettings
 * and compare the fields of the returned Settings; only the printer destinations are parsed
 * directly. Refusals come back as text: printer, paper and printer time-out trouble in
 * printer_problem, the rest in the errors list. Many tests are tables, with the value or its
 * refusal in each row. No state is shared between tests, so their order does not matter.
 */
#include "term/settings/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "term/display/terminfo.h"

namespace term {
namespace {

// Stands in for getenv by looking names up in the map. The pointers it gives out point into env,
// which is often a temporary that dies at the end of the caller's statement, so the Settings must
// hold copies of the strings, not the pointers.
Settings From(const std::map<std::string, std::string>& env) {
  return ReadSettings(
      [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        // An absent name gives nullptr and a name set to nothing gives "", so a test can tell the
        // two apart.
        return it == env.end() ? nullptr : it->second.c_str();
      },
      Terminfo::Names());
}

TEST(SettingsTest, Defaults) {
  const Settings s = From({});
  EXPECT_EQ(s.printer, (PrinterTarget{PrinterKind::kFile, "LPT1.PRN", false}));
  EXPECT_TRUE(s.sound);
  EXPECT_EQ(s.alsa_device, "default");
  EXPECT_EQ(s.host_screen, HostScreenSource::kAuto);
  EXPECT_FALSE(s.mouse);
}

TEST(SettingsTest, PrinterDestinations) {
  struct Case {
    const char* text;
    PrinterTarget target;
  };
  // A prefix picks the kind and is cut off: "lp:office" becomes the queue "office". Without a
  // prefix, "out.txt" is a file but "/dev/usb/lp0" is a device; "device:" makes a device of a path
  // outside /dev, such as /tmp/fifo.
  const Case kCases[] = {
      // Only the default file is not followed through a symbolic link.
      {"", {PrinterKind::kFile, "LPT1.PRN", false}},
      {"out.txt", {PrinterKind::kFile, "out.txt", true}},
      {"LPT1.PRN", {PrinterKind::kFile, "LPT1.PRN", true}},
      {"file:/tmp/x", {PrinterKind::kFile, "/tmp/x", true}},
      {"/dev/usb/lp0", {PrinterKind::kDevice, "/dev/usb/lp0", true}},
      {"device:/tmp/fifo", {PrinterKind::kDevice, "/tmp/fifo", true}},
      {"lp:office", {PrinterKind::kQueue, "office", true}},
      {"lp-raw:office", {PrinterKind::kRawQueue, "office", true}},
      {"pdf:form.pdf", {PrinterKind::kPdf, "form.pdf", true}},
  };
  for (const Case& c : kCases) EXPECT_EQ(ParsePrinterSetting(c.text), c.target) << c.text;
}

TEST(SettingsTest, PrinterSettingsThatCannotBeUsed) {
  struct Case {
    const char* printer;  // nullptr: not set
    const char* timeout;
    const char* problem;  // "" when the settings can be used
    int timeout_ms;
    // The default lets rows that do not concern paper leave this field out.
    const char* paper = nullptr;  // QUILLA_PAPER
  };
  // A refused time-out leaves the default of 10000 ms. Fractions count, so "0.5" gives 500, and
  // the upper bound is included: "3600" gives 3600000 while "3601" is refused. A leading '-' is
  // refused for queue names only, as "file:-x" passes and "lp:a-b" has its dash inside. An escape
  // byte in the value appears in the message as the four characters \x1b.
  const Case kCases[] = {
      {nullptr, nullptr, "", 10000},
      {"lp:office", "0.5", "", 500},
      {"lp:a-b", "3600", "", 3600000},
      {"lp:", nullptr, "QUILLA_PRINTER=lp: needs the name of a CUPS queue after \"lp:\"", 10000},
      {"lp:-h", nullptr, "QUILLA_PRINTER=lp:-h is not a queue name: a name cannot begin with '-'",
       10000},
      {"lp:-\x1b]0;x", nullptr,
       "QUILLA_PRINTER=lp:-\\x1b]0;x is not a queue name: a name cannot begin with '-'", 10000},
      {"file:-x", nullptr, "", 10000},
      {"file:", nullptr, "QUILLA_PRINTER=file: needs the path of a file after \"file:\"", 10000},
      {"device:", nullptr, "QUILLA_PRINTER=device: needs the path of a device after \"device:\"",
       10000},
      {"lp-raw:", nullptr,
       "QUILLA_PRINTER=lp-raw: needs the name of a CUPS queue after \"lp-raw:\"", 10000},
      {"lp-raw:-o", nullptr,
       "QUILLA_PRINTER=lp-raw:-o is not a queue name: a name cannot begin with '-'", 10000},
      {"pdf:", nullptr, "QUILLA_PRINTER=pdf: needs the name of the PDF file after \"pdf:\"", 10000},
      {"pdf:form.pdf", nullptr, "", 10000, "Letter"},
      {"pdf:form.pdf", nullptr, "QUILLA_PAPER=a5 is not a paper: give a4, letter or legal", 10000,
       "a5"},
      {nullptr, "soon",
       "QUILLA_PRINTER_TIMEOUT=soon is not a time: give seconds, more than 0 and at most 3600",
       10000},
      {nullptr, "0",
       "QUILLA_PRINTER_TIMEOUT=0 is not a time: give seconds, more than 0 and at most 3600", 10000},
      {nullptr, "3601",
       "QUILLA_PRINTER_TIMEOUT=3601 is not a time: give seconds, more than 0 and at most 3600",
       10000},
      {nullptr, "5s",
       "QUILLA_PRINTER_TIMEOUT=5s is not a time: give seconds, more than 0 and at most 3600",
       10000},
  };
  for (const Case& c : kCases) {
    std::map<std::string, std::string> env;
    // Only variables that a row gives are put in the map, so nullptr really tests an unset
    // variable.
    if (c.printer != nullptr) env["QUILLA_PRINTER"] = c.printer;
    if (c.timeout != nullptr) env["QUILLA_PRINTER_TIMEOUT"] = c.timeout;
    if (c.paper != nullptr) env["QUILLA_PAPER"] = c.paper;
    const Settings s = From(env);
    EXPECT_EQ(s.printer_problem, c.problem)
        << (c.printer ? c.printer : "") << " " << (c.timeout ? c.timeout : "");
    EXPECT_EQ(s.printer_timeout.count(), c.timeout_ms) << (c.timeout ? c.timeout : "");
    // The paper is dereferenced only in rows that name one and expect it to be accepted.
    if (c.paper != nullptr && c.problem[0] == 0) {
      EXPECT_EQ(s.paper->name, c.paper);
    }
  }
}

TEST(SettingsTest, SwitchesAndSources) {
  const Settings s = From({{"QUILLA_SOUND", "off"},
                           {"QUILLA_MOUSE", "1"},
                           {"QUILLA_ALSA_DEVICE", "hw:1"},
                           {"QUILLA_HOST_SCREEN", "/tmp/screen.bin"},
                           {"QUILLA_DOS_PATH", "C:\\VORNIK.EXE"}});
  EXPECT_FALSE(s.sound);
  EXPECT_TRUE(s.mouse);
  EXPECT_EQ(s.alsa_device, "hw:1");
  EXPECT_EQ(s.host_screen, HostScreenSource::kFile);
  EXPECT_EQ(s.host_screen_file, "/tmp/screen.bin");
  EXPECT_EQ(s.dos_path, "C:\\VORNIK.EXE");
  // The words tmux and blank select a source, here with tmux in capitals; the path above was taken
  // as a file to read.
  EXPECT_EQ(From({{"QUILLA_HOST_SCREEN", "TMUX"}}).host_screen, HostScreenSource::kTmux);
  EXPECT_EQ(From({{"QUILLA_HOST_SCREEN", "blank"}}).host_screen, HostScreenSource::kBlank);
  EXPECT_TRUE(s.errors.empty());
}

TEST(SettingsTest, SwitchWordsInAnyCaseAndNothingElse) {
  struct Case {
    const char* value;
    bool mouse;
    bool error;
  };
  // An empty value counts as no setting and raises no error. A word that is not a switch leaves
  // the mouse at its default, off, and adds one error; "on " fails because the trailing space is
  // not trimmed.
  const Case kCases[] = {
      {"", false, false},    {"ON", true, false},    {"yes", true, false},
      {"True", true, false}, {"0", false, false},    {"Off", false, false},
      {"2", false, true},    {"bogus", false, true}, {"on ", false, true},
  };
  for (const Case& c : kCases) {
    const Settings s = From({{"QUILLA_MOUSE", c.value}});
    EXPECT_EQ(s.mouse, c.mouse) << c.value;
    EXPECT_EQ(s.errors.size(), c.error ? 1u : 0u) << c.value;
  }
  // The value is shown with its control characters escaped.
  const Settings s = From({{"QUILLA_SOUND", "\x1b[2J"}});
  // Must stop the test on failure, since the next check reads errors[0].
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0],
            "QUILLA_SOUND: \"\\x1b[2J\" is not a switch (1, on, yes or true; 0, off, no or false)");
}

TEST(SettingsTest, NoColorIsAnyValueButTheEmptyOne) {
  EXPECT_FALSE(From({}).no_color);
  EXPECT_FALSE(From({{"NO_COLOR", ""}}).no_color);
  EXPECT_TRUE(From({{"NO_COLOR", "1"}}).no_color);
  EXPECT_TRUE(From({{"NO_COLOR", "0"}}).no_color);  // any value, as no-color.org says
  // "0" is not read as a switch here, unlike in QUILLA_MOUSE, where it means off.
  EXPECT_TRUE(From({{"NO_COLOR", "0"}}).errors.empty());
}

TEST(SettingsTest, CapabilitiesSwitchedOffByTheirTerminfoNames) {
  // Commas, spaces and tabs all separate names, and the empty piece between two commas is skipped,
  // so four names come out in the order given.
  const Settings s = From({{"QUILLA_TERMINFO_OFF", "rep, ech\tbce,,colors"}});
  EXPECT_EQ(s.capabilities_off, (std::vector<std::string>{"rep", "ech", "bce", "colors"}));
  EXPECT_TRUE(s.errors.empty());
  // Names are case-sensitive. Each unknown one adds its own error, in order, and the good "rep" is
  // still kept.
  const Settings wrong = From({{"QUILLA_TERMINFO_OFF", "rep,REP,kf1"}});
  EXPECT_EQ(wrong.capabilities_off, (std::vector<std::string>{"rep"}));
  ASSERT_EQ(wrong.errors.size(), 2u);
  // rfind with position 0 matches only at the start, so this checks the beginning of the message
  // without fixing the whole list of capabilities.
  EXPECT_EQ(wrong.errors[0].rfind("QUILLA_TERMINFO_OFF: \"REP\" is not a capability the display "
                                  "uses (cup hpa vpa",
                                  0),
            0u)
      << wrong.errors[0];
  EXPECT_NE(wrong.errors[1].find("\"kf1\""), std::string::npos);
}

}  // namespace
}  // namespace term

namespace term {
namespace {

TEST(SettingsTest, RecordingAndItsShortestPause) {
  EXPECT_EQ(From({}).record_file, "");
  EXPECT_EQ(From({}).record_min_pause_ms, 20);
  EXPECT_EQ(From({{"QUILLA_RECORD", "s.keys"}}).record_file, "s.keys");
  // Both ends of the range, 0 and 60000, are accepted. Units and leading spaces are refused, and
  // an empty value gives the default of 20.
  const struct {
    const char* value;
    int ms;  // -1: refused
  } cases[] = {{"0", 0},   {"5", 5},    {"60000", 60000}, {"60001", -1},
               {"-1", -1}, {"5ms", -1}, {" 5", -1},       {"", 20}};
  for (const auto& c : cases) {
    const Settings s = From({{"QUILLA_RECORD_MIN_PAUSE", c.value}});
    if (c.ms < 0) {
      ASSERT_EQ(s.errors.size(), 1u) << c.value;
      EXPECT_EQ(s.errors[0], "QUILLA_RECORD_MIN_PAUSE: \"" + std::string(c.value) +
                                 "\" is not a pause: give whole milliseconds, 0 to 60000");
    } else {
      EXPECT_TRUE(s.errors.empty()) << c.value;
      EXPECT_EQ(s.record_min_pause_ms, c.ms) << c.value;
    }
  }
  // The time-out of a recording's reader reads as the printer's does.
  EXPECT_EQ(From({}).record_timeout, std::chrono::seconds(10));
  // Fractions of a second are kept: 0.25 s is 250 ms.
  EXPECT_EQ(From({{"QUILLA_RECORD_TIMEOUT", "0.25"}}).record_timeout,
            std::chrono::milliseconds(250));
  // Zero is refused as for the printer, but the message goes to errors, not to printer_problem.
  const Settings wrong = From({{"QUILLA_RECORD_TIMEOUT", "0"}});
  ASSERT_EQ(wrong.errors.size(), 1u);
  EXPECT_EQ(wrong.errors[0],
            "QUILLA_RECORD_TIMEOUT: \"0\" is not a time: give seconds, more than 0 and at most "
            "3600");
}

}  // namespace
}  // namespace term
