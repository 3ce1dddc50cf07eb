// pcsim: runs one of our programs (or a DOS executable, on the emulated CPU)
// on the simulated PC with scripted devices and prints what happened as JSON.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "apps/invoked_name.h"
#include "apps/pcsim_run.h"

namespace {

// The name pcsim was started by, for the last resort's report too.
std::string invoked_name = "pcsim";

}  // namespace

int main(int argc, char** argv) {
  invoked_name = apps::InvokedName(argc > 0 ? argv[0] : nullptr, "pcsim");
  // What RunPcsim cannot catch (a throw from a destructor during unwinding,
  // say) still ends with a report and the exit code of an internal error.
  std::set_terminate([] {
    std::string what = "ended by std::terminate";
    if (const std::exception_ptr thrown = std::current_exception()) {
      try {
        std::rethrow_exception(thrown);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
    }
    std::fputs(apps::InternalErrorReport(what, invoked_name).c_str(), stderr);
    std::_Exit(apps::kExitInternalError);
  });
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = apps::RunPcsim(args, std::cout, std::cerr, {}, invoked_name);
  std::cout.flush();
  return status;
}
