// main() for scenario tests: a test that fails leaves the screen of its last
// run (testlib::NoteLastScreen) as text and as a picture in the artifact
// folder.
#include <gtest/gtest.h>

#include "testing/dump_if_failed.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testlib::ListenForFailedScreens();
  return RUN_ALL_TESTS();
}
