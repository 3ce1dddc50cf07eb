/*
 * Keeps a fixed table in which an entry's index is its DOS handle number and kClosed marks it
 * free, so opening claims an entry and closing resets it.
 */
#include "pc/machine/dos_handles.h"

#include <algorithm>

#include "pc/dos.h"

namespace pc::machine {
namespace {

constexpr size_t kFirstProgramHandle = 5;

}  // namespace

DosHandles::DosHandles() {
  for (size_t i = 0; i < 3; ++i) handles_[i] = Handle{Kind::kConsole, InfoOf(Kind::kConsole)};
  for (size_t i = 3; i < kFirstProgramHandle; ++i)
    handles_[i] = Handle{Kind::kNul, InfoOf(Kind::kNul)};
}

uint16_t DosHandles::InfoOf(Kind kind) {
  switch (kind) {
    case Kind::kConsole:
      return dos::kConsoleInfo;
    case Kind::kNul:
      return dos::kNulInfo;
    case Kind::kPrinter:
      return dos::kPrinterInfo;
    case Kind::kClosed:
      break;
  }
  return 0;
}

DosHandles::Handle* DosHandles::Find(uint16_t number) {
  // The range test must come first: the number is whatever the program put in BX and may lie past
  // the 20 entries.
  if (number >= handles_.size() || handles_[number].kind == Kind::kClosed) return nullptr;
  return &handles_[number];
}

const DosHandles::Handle* DosHandles::Find(uint16_t number) const {
  return const_cast<DosHandles*>(this)->Find(number);
}

std::optional<uint16_t> DosHandles::Open(Kind kind) {
  const auto free = std::find_if(handles_.begin() + kFirstProgramHandle, handles_.end(),
                                 [](const Handle& h) { return h.kind == Kind::kClosed; });
  // The search skips handles 0 to 4 even when they are closed, so at most 15 opens succeed before
  // handles must be closed.
  if (free == handles_.end()) return std::nullopt;
  *free = Handle{kind, InfoOf(kind)};
  return static_cast<uint16_t>(free - handles_.begin());
}

}  // namespace pc::machine
