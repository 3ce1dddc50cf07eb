// For GoogleTest scenario tests: the screen of a failed test, on disk.
#pragma once

#include <string_view>

#include "sim/scripted_devices.h"

namespace picture {

// When the running test has failed so far, dumps `screen` as
// Suite.Test[-label].txt and .png into ArtifactFolder(); otherwise nothing.
void DumpIfFailed(const sim::Screen& screen, std::string_view label = {});

}  // namespace picture
