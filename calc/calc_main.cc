// The calculator's entry: platform start-up, the launch switch, the saved
// host screen, the first drawing, the key loop and the shutdown.
#include "calc/calc_main.h"

#include "calc/calc_state.h"
#include "toolkit/toolkit.h"

namespace calc {
namespace {

constexpr std::string_view kLaunchSwitch = "/QX";

bool LaunchSwitchGiven(runtime::RunTime& run_time) {
  runtime::ParamText first = run_time.ParamStr(1);
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i] >= 'a' && first[i] <= 'z') first[i] = static_cast<char>(first[i] - 'a' + 'A');
  }
  return first == kLaunchSwitch;
}

}  // namespace

void Main(runtime::RunTime& run_time) {
  run_time.Start();
  toolkit::Toolkit tk(run_time);
  tk.Start();
  if (!LaunchSwitchGiven(run_time)) run_time.Halt(0);

  tk.StoreScreen(kScreenSlot);
  Calculator calculator(run_time, tk);
  CalcState& s = calculator.state();
  s.Current = CalcNumber{};
  s.Operand = CalcNumber{};
  s.Memory = CalcNumber{};
  s.Decimals = 2;
  calculator.PlaceCalculator(kHomeX, kHomeY);
  calculator.ShowStatusHint();
  calculator.KeyLoop();
  tk.RecallScreen(kScreenSlot);
  tk.FreeScreen(kScreenSlot);
  run_time.Halt(0);
}

}  // namespace calc
