#include "dos/qpop/resident_search.h"

#include <cstddef>

namespace qpop {

Search FindResident(pc::Bus& bus) {
  Search search;
  for (unsigned number = kFirstMultiplex; number <= 0xFF; ++number) {
    pc::Regs r;
    r.set_ah(static_cast<uint8_t>(number));
    r.set_al(kInstallationCheck);
    r.bx = kAskSignature;
    bus.Int(kMultiplexVector, r);
    if (r.al() == kInstalled && r.bx == kAnswerSignature) {
      bool ours = true;
      for (size_t i = 0; i < sizeof kRecordSignature; ++i) {
        ours = ours && bus.ReadByte(pc::FarAddr{r.es, static_cast<uint16_t>(r.di + i)}) ==
                           static_cast<uint8_t>(kRecordSignature[i]);
      }
      if (ours) {
        search.found = true;
        search.record = pc::FarAddr{r.es, r.di};
        return search;
      }
    } else if (r.al() == 0 && search.free_number == 0) {
      search.free_number = static_cast<uint8_t>(number);
    }
  }
  return search;
}

ResidentRecord ReadRecord(pc::Bus& bus, pc::FarAddr at) {
  ResidentRecord record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) {
    bytes[i] = bus.ReadByte(at + static_cast<uint16_t>(i));
  }
  return record;
}

}  // namespace qpop
