// The name a program was started by, for its usage and its messages: the
// installed programs are quilla-calc, quilla-orderform and quilla-pcsim,
// the build tree's calc, orderform and pcsim.
#pragma once

#include <string>
#include <string_view>

namespace apps {

// The last part of argv[0] ("quilla-calc" for /usr/bin/quilla-calc), safe to
// show; `fallback` when there is none.
std::string InvokedName(const char* argv0, std::string_view fallback);

}  // namespace apps
