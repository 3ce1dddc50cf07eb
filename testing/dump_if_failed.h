// For GoogleTest scenario tests: the screen of a failed test, on disk.
#pragma once

#include <string_view>

#include "sim/scenario.h"

namespace testlib {

// When the running test has failed so far, dumps `screen` as
// Suite.Test[-label].txt and .png into the artifact folder; otherwise nothing.
void DumpIfFailed(const sim::Screen& screen, std::string_view label = {});

// Keeps `screen` as the running test's last one: a test that fails leaves
// it behind when the tests run with scenario_test_main.
void NoteLastScreen(const sim::Screen& screen);

// Makes every test that fails dump its last noted screen (scenario_test_main
// calls this).
void ListenForFailedScreens();

// sim::RunScenario, with the final screen noted as the test's last one.
sim::Outcome RunScenario(sim::ProgramMain program, const sim::Scenario& scenario);

}  // namespace testlib
