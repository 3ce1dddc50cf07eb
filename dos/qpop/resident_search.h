// Finding a resident QPOP through the multiplex interrupt, and reading its
// record: for QPOP's installing part, and for the tests' programs that look
// at what it did.
#pragma once

#include <cstdint>

#include "dos/qpop/resident_record.h"
#include "pc/bus.h"

namespace qpop {

struct Search {
  bool found = false;
  pc::FarAddr record;       // the resident copy's record, when found
  uint8_t free_number = 0;  // the first multiplex number nobody answers; 0: none
};

Search FindResident(pc::Bus& bus);
ResidentRecord ReadRecord(pc::Bus& bus, pc::FarAddr at);

}  // namespace qpop
