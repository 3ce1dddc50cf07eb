/*
 * Reads the command line, then prints help or a complaint, takes a resident copy out of memory, or
 * makes this copy resident. Main builds the bus in static storage, reads the request and searches
 * for a resident copy before it hands over to Remove or Install. No path returns: each ends in
 * Halt with an exit code or in StayResident. Install makes its checks before it changes anything,
 * then fills the record, hooks the vectors, reports, and gives up its environment and handles, in
 * that order.
 */
#include "dos/qpop/qpop_main.h"

#include <new>
#include <span>
#include <string_view>

#include "dos/qpop/command_line.h"
#include "dos/qpop/pop_up.h"
#include "dos/qpop/resident_host.h"
#include "dos/qpop/resident_memory.h"
#include "dos/qpop/resident_record.h"
#include "dos/qpop/resident_search.h"
#include "dos/real_mode_bus.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/psp.h"
#include "runtime/fixed_text.h"
#include "runtime/run_time.h"

namespace qpop {
namespace {

// The room for the mouse driver's state comes after the rest of the
// resident copy, as large as the driver says.
constexpr uint16_t kMostMouseStateBytes = 4096;

// The host keeps a reference to this record and a later QPOP reads it from outside, so it has to
// lie in the memory that stays resident.
ResidentRecord g_record;
// The bus and the host live as long as the resident copy: their memory is
// here, and they are made in it.
alignas(dos::RealModeBus) std::byte g_bus[sizeof(dos::RealModeBus)];
alignas(ResidentHost) std::byte g_host[sizeof(ResidentHost)];

// Gives the near address as an offset in the program's own segment; callers count it from the PSP
// or pair it with the PSP's segment.
uint16_t Offset(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// --- Messages ------------------------------------------------------------------

constexpr std::string_view kHelpHead =
    "QPOP: the calculator pops up over any DOS program at a hot key.\r\n"
    "\r\n"
    "  QPOP           stay resident; the hot key is Alt+/\r\n"
    "  QPOP /K:key    stay resident with another hot key: Alt with a letter,\r\n"
    "                 a digit, - = [ ] ; ' ` \\ , . / or F1 to F12, Ctrl with\r\n"
    "                 a letter or F1 to F12, or Shift with F1 to F12\r\n"
    "  QPOP /U        remove QPOP from memory\r\n"
    "  QPOP /?        this text\r\n"
    "\r\n"
    "The hot key brings the calculator up in the 80-column text modes (2, 3\r\n"
    "and 7, with 25 to 50 rows) as soon as DOS is not busy; in any other\r\n"
    "mode it beeps once. Esc puts the program's screen back.\r\n"
    "QPOP keeps ";
// The byte count is printed between the two halves, because it depends on the mouse driver present
// at that moment.
constexpr std::string_view kHelpTail =
    " bytes of memory while it is resident.\r\n"
    "\r\n"
    "Exit codes: 0 done, 1 already resident, 2 not resident, 3 cannot be\r\n"
    "removed (a program installed later took over one of its interrupts),\r\n"
    "4 bad command line, 5 cannot be installed.\r\n";

class Console {
 public:
  explicit Console(runtime::RunTime& run_time) : run_time_(run_time) {}
  Console& operator<<(std::string_view text) {
    // Handle 1, standard output, which the user may have redirected.
    const uint16_t segment = pc::dos::GetPsp(run_time_.dos());
    // DOS needs a far address: the program's data shares the PSP's segment, so that segment and
    // the near offset make one.
    pc::dos::Write(run_time_.dos(), 1, pc::FarAddr{segment, Offset(text.data())},
                   static_cast<uint16_t>(text.size()));
    return *this;
  }
  // Digits come out lowest first and are then turned round: 4096 is gathered as 6904. The loop
  // runs once even for 0, which prints as "0", and ten digits hold the largest 32-bit number.
  Console& operator<<(uint32_t number) {
    runtime::FixedText<10> digits;
    do {
      digits.push_back(static_cast<char>('0' + number % 10));
      number /= 10;
    } while (number != 0);
    runtime::FixedText<10> text;
    for (size_t i = digits.size(); i > 0; --i) text.push_back(digits[i - 1]);
    return *this << text.view();
  }

 private:
  runtime::RunTime& run_time_;
};

runtime::FixedText<16> NameOf(const pc::keys::Chord& chord) {
  runtime::FixedText<16> name(pc::keys::ModifierName(chord.modifier));
  name.push_back('+');
  name.append(chord.key_name());
  return name;
}

// --- Removing -------------------------------------------------------------------

[[noreturn]] void Remove(runtime::RunTime& run_time, Console& out, pc::FarAddr at) {
  pc::Bus& bus = run_time.bus();
  // This is a copy, so the vectors, PSP and size can still be used after the resident memory is
  // freed.
  const ResidentRecord record = ReadRecord(bus, at);
  // A program installed later that took a vector over would jump into
  // freed memory: then QPOP stays, whole.
  for (const HookRecord& hook : record.hooks) {
    // All hooks are compared before the first one is restored, so a refusal leaves every vector as
    // it was.
    const pc::FarAddr now = pc::dos::GetVector(run_time.dos(), hook.vector);
    if (now.segment != hook.entry.segment || now.offset != hook.entry.offset) {
      constexpr char kHex[] = "0123456789ABCDEF";
      // One hexadecimal digit for each half of the vector number, 2Fh giving "2F"; the closing
      // zero ends the string_view built from it.
      const char vector[] = {kHex[hook.vector >> 4], kHex[hook.vector & 0xF], 0};
      out << "QPOP cannot be removed: another program has taken over interrupt "
          << std::string_view(vector) << "h since. Remove that program first.\r\n";
      run_time.Halt(kExitCannotRemove);
    }
  }
  // The vectors go back before the memory is freed, so that no interrupt can enter a block DOS may
  // already have given away.
  for (const HookRecord& hook : record.hooks) {
    pc::dos::SetVector(run_time.dos(), hook.vector, hook.previous);
  }
  if (!pc::dos::Free(run_time.dos(), record.psp).ok) {
    out << "QPOP's interrupts are back with their owners, but DOS did not take its memory "
           "back.\r\n";
    run_time.Halt(kExitCannotRemove);
  }
  out << "QPOP is removed: its " << uint32_t{record.paragraphs} * 16u
      << " bytes of memory are free again.\r\n";
  run_time.Halt(kExitDone);
}

// --- Installing -----------------------------------------------------------------

uint16_t ResidentParagraphs(const std::byte* mouse_room, uint16_t mouse_bytes) {
  // The offset counts from the segment's start, so the PSP is included, and adding 15 rounds up to
  // whole paragraphs: offset 20483 with 100 bytes of mouse state gives 20598 / 16 = 1287
  // paragraphs, or 20592 bytes.
  return static_cast<uint16_t>((Offset(mouse_room) + mouse_bytes + 15u) / 16u);
}

uint16_t MouseBytesNow(pc::Bus& bus) {
  return MouseDriverPresent(bus) ? pc::bios::MouseStateBytes(bus) : 0;
}

// The calculator reads its switch from the PSP current while it runs,
// which is this program's.
void GiveTheCalculatorItsSwitch(pc::Bus& bus, uint16_t psp) {
  // This overwrites QPOP's own command tail, so the request must have been read before. The length
  // byte is 4: the closing carriage return is stored but not counted.
  constexpr std::string_view kTail = " /QX\r";
  bus.WriteByte(pc::FarAddr{psp, pc::psp::kTailLength}, static_cast<uint8_t>(kTail.size() - 1));
  for (size_t i = 0; i < kTail.size(); ++i) {
    bus.WriteByte(pc::FarAddr{psp, static_cast<uint16_t>(pc::psp::kTail + i)},
                  static_cast<uint8_t>(kTail[i]));
  }
}

// What a resident program keeps open, it keeps from everyone: the handles
// it inherited (a redirected output's file among them) are closed.
void CloseHandles(runtime::RunTime& run_time, uint16_t psp) {
  constexpr uint16_t kHandleCount = 0x32;  // word: entries of the handle table
  constexpr uint16_t kHandleTable = 0x34;  // far pointer to it
  pc::Bus& bus = run_time.bus();
  const uint16_t count = bus.ReadWord(pc::FarAddr{psp, kHandleCount});
  // The far pointer is stored offset first, with its segment in the word after it.
  const pc::FarAddr table{bus.ReadWord(pc::FarAddr{psp, kHandleTable + 2}),
                          bus.ReadWord(pc::FarAddr{psp, kHandleTable})};
  for (uint16_t handle = 0; handle < count; ++handle) {
    // FFh marks an unused entry; the index in the table is the handle number itself.
    if (bus.ReadByte(table + handle) != 0xFF) pc::dos::Close(run_time.dos(), handle);
  }
}

[[noreturn]] void Install(runtime::RunTime& run_time, Console& out, dos::RealModeBus& bus,
                          const Request& request, const Search& search, std::byte* mouse_room) {
  const pc::dos::Version version = pc::dos::GetVersion(run_time.dos());
  // DOS 3.1 reports its minor version as 10, so 3.0 is refused while 3.10 and 4.0 pass.
  if (version.major < 3 || (version.major == 3 && version.minor < 10)) {
    out << "QPOP needs DOS 3.1 or later.\r\n";
    run_time.Halt(kExitCannotInstall);
  }
  if (search.free_number == 0) {
    out << "QPOP cannot be installed: every multiplex number from C0h to FFh is taken.\r\n";
    run_time.Halt(kExitCannotInstall);
  }
  // Measured once, so that the record, the room handed to the pop-up and the paragraphs kept all
  // agree.
  const uint16_t mouse_bytes = MouseBytesNow(bus);
  if (mouse_bytes > kMostMouseStateBytes) {
    out << "QPOP cannot be installed: the mouse driver's state takes more than "
        << uint32_t{kMostMouseStateBytes} << " bytes.\r\n";
    run_time.Halt(kExitCannotInstall);
  }
  const uint16_t psp = pc::dos::GetPsp(run_time.dos());
  const uint16_t paragraphs = ResidentParagraphs(mouse_room, mouse_bytes);
  ResidentRecord& record = g_record;
  for (size_t i = 0; i < sizeof kRecordSignature; ++i) record.signature[i] = kRecordSignature[i];
  record.psp = psp;
  record.paragraphs = paragraphs;
  record.multiplex = search.free_number;
  record.hot_key_word = request.hot_key.word;
  record.hot_key_make_code = request.hot_key.make_code;
  record.hot_key_modifier = static_cast<uint8_t>(request.hot_key.modifier);
  const runtime::FixedText<16> name = NameOf(request.hot_key);
  // Copies at most 11 characters, leaving the last byte of the field at its initial zero as the
  // terminator that readers of the record rely on.
  for (size_t i = 0; i < name.size() && i + 1 < sizeof record.hot_key_name; ++i) {
    record.hot_key_name[i] = name[i];
  }
  record.mouse_state_bytes = mouse_bytes;
  record.stack_bytes = static_cast<uint16_t>(PopUpStack().size());

  GiveTheCalculatorItsSwitch(bus, psp);
  // Only addresses and sizes are taken here; these buffers lie over the installing code, which is
  // still running, and must not be written yet.
  const PopUpMemory memory{psp, CalculatorHeap(), SavedCells(),
                           std::span<uint8_t>(reinterpret_cast<uint8_t*>(mouse_room), mouse_bytes)};
  auto* host = new (g_host) ResidentHost(bus, record, memory, PopUpStack(), request.hot_key,
                                         pc::dos::InDosFlag(run_time.dos()));
  // The multiplex hook answers from the record at once, so its number and PSP are filled in before
  // this. A hot key pressed from here on is noted but brings nothing up until GoLive.
  host->Hook();
  // This has to be printed before CloseHandles, which closes standard output too.
  out << "QPOP is resident: " << name.view() << " brings the calculator up. It keeps "
      << uint32_t{paragraphs} * 16u << " bytes of memory; QPOP /U removes it.\r\n";

  // Nothing of the environment is needed any more.
  const uint16_t environment = bus.ReadWord(pc::FarAddr{psp, pc::psp::kEnvironment});
  if (environment != 0) {
    pc::dos::Free(run_time.dos(), environment);
    // Cleared so that the PSP no longer names a block that DOS may give to another program.
    bus.WriteWord(pc::FarAddr{psp, pc::psp::kEnvironment}, 0);
  }
  CloseHandles(run_time, psp);
  // From here on the program's code runs only in interrupts.
  host->GoLive();
  StayResident(paragraphs);
}

}  // namespace

void Main(std::byte* heap_begin, std::byte* heap_end) {
  static_cast<void>(heap_end);
  auto& bus = *new (g_bus) dos::RealModeBus;
  // The run time for the command line and DOS's calls only: it takes no
  // vector, and its heap is empty.
  runtime::RunTime run_time(bus, std::span<std::byte>());
  Console out(run_time);
  const Request request = ReadRequest(run_time);
  switch (request.kind) {
    case Request::Kind::kHelp:
      // The same sum that Install makes from the same starting point, so the help tells what
      // installing now would keep.
      out << kHelpHead << uint32_t{ResidentParagraphs(heap_begin, MouseBytesNow(bus))} * 16u
          << kHelpTail;
      run_time.Halt(kExitDone);
    case Request::Kind::kUnknownOption:
      out << "QPOP: unknown option " << request.fault.view() << "; QPOP /? tells the options.\r\n";
      run_time.Halt(kExitBadCommandLine);
    case Request::Kind::kBadHotKey:
      out << "QPOP: " << request.fault.view()
          << " names no hot key; QPOP /? tells which keys can be.\r\n";
      run_time.Halt(kExitBadCommandLine);
    case Request::Kind::kHotKeyWithRemove:
      out << "QPOP: /U removes QPOP and takes no hot key.\r\n";
      run_time.Halt(kExitBadCommandLine);
    case Request::Kind::kRemove:
    case Request::Kind::kInstall:
      break;
  }
  // One search serves both requests: removing needs the record's address, installing needs a free
  // multiplex number and no copy found.
  const Search search = FindResident(bus);
  if (request.kind == Request::Kind::kRemove) {
    if (!search.found) {
      out << "QPOP is not resident.\r\n";
      run_time.Halt(kExitNotResident);
    }
    Remove(run_time, out, search.record);
  }
  if (search.found) {
    const ResidentRecord record = ReadRecord(bus, search.record);
    out << "QPOP is already resident (its hot key is " << std::string_view(record.hot_key_name)
        << "); QPOP /U removes it.\r\n";
    run_time.Halt(kExitAlreadyResident);
  }
  Install(run_time, out, bus, request, search, heap_begin);
}

}  // namespace qpop
