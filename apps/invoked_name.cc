/*
 * Shows what follows the last slash of argv[0]; a null or empty string, or a trailing slash, gives
 * the fallback.
 */
#include "apps/invoked_name.h"

#include <cstring>

#include "messages/printable.h"

namespace apps {

std::string InvokedName(const char* argv0, std::string_view fallback) {
  if (argv0 == nullptr) return std::string(fallback);
  const char* slash = std::strrchr(argv0, '/');
  const char* name = slash != nullptr ? slash + 1 : argv0;
  if (*name == 0) return std::string(fallback);
  return messages::Printable(name);
}

}  // namespace apps
