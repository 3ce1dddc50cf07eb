// What the DOSBox tests share: a folder of the run's own that becomes
// drive C:, its files, the batch file run in DOSBox headless
// (dos/dosbox_run.sh), and a main() that skips the whole test where DOSBox
// is missing (exit 77, the SKIP_RETURN_CODE of its ctest entry) and fails
// it where it must be there (CI=true).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace dosbox_batch {

namespace fs = std::filesystem;

// A new folder under the test's temporary one: other builds may run the
// same test at the same time. Empty when none could be made.
inline fs::path NewFolder(const char* prefix) {
  std::string name = (fs::path(testing::TempDir()) / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(name.data()) == nullptr) return {};
  return name;
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// Runs BATCH (in `folder`, which becomes drive C:) in DOSBox; the script's
// exit status: 0 when DOSBox ended within `seconds`.
inline int RunBatch(const fs::path& folder, const std::string& batch, int seconds) {
  const std::string command = "bash '" + std::string(QA_SOURCE_DIR) + "/dos/dosbox_run.sh' '" +
                              folder.string() + "' " + batch + " " + std::to_string(seconds);
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool OnThePath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// The tests, unless DOSBox is missing: then skipped, or failed with CI=true.
inline int RunTestsIfDosboxIsThere(int argc, char** argv, const char* test) {
  if (!OnThePath("dosbox")) {
    const char* ci = std::getenv("CI");
    const bool in_ci = ci != nullptr && std::string_view(ci) == "true";
    std::fprintf(stderr, "%s: dosbox is not installed (Debian package dosbox)%s\n", test,
                 in_ci ? ", and CI=true says it must be: failed" : ": skipped");
    return in_ci ? 1 : 77;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace dosbox_batch
