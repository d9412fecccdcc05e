// Program start and end on DOS: the command tail, the interrupt handlers the
// program takes at start and gives back at the end and around every program
// it starts, Ctrl-Break, the division fault, and exec_program.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/msdos/machine-dos.h"

extern "C" {
volatile std::uint8_t dos_break_flag = 0;
volatile std::uint8_t dos_critical_flag = 0;
volatile std::uint8_t dos_critical_number = 0;

void dos_break_entry();
void dos_ctrl_c_entry();
void dos_critical_entry();
void dos_divide_entry();
[[gnu::regparm(0)]] int dos_exec_raw(const char* path, void* block);
int dos_prepare_start(void* data);
[[noreturn]] void dos_divide_fault();
[[noreturn]] void dos_stack_fault();
void dos_program_start();
extern char __stack_bottom[];  // NOLINT(bugprone-reserved-identifier): the linker script's
}

namespace dos {

std::uint8_t text_attribute = 7;
int dos_error = 0;

namespace backend {

int pending_status = 0;

namespace {

// The vectors the program takes: divide error, Ctrl-Break, Ctrl-C, critical error.
struct vector_slot {
  std::uint8_t number;
  void (*entry)();
  std::uint16_t old_offset;
  std::uint16_t old_segment;
};

vector_slot vectors[] = {
    {0x00, dos_divide_entry, 0, 0},
    {0x1B, dos_break_entry, 0, 0},
    {0x23, dos_ctrl_c_entry, 0, 0},
    {0x24, dos_critical_entry, 0, 0},
};
bool vectors_taken = false;

void set_vector(std::uint8_t number, std::uint16_t segment, std::uint16_t offset) {
  asm volatile("pushw %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<std::uint16_t>(0x2500 | number)), "r"(segment), "d"(offset)
               : "memory", "cc");
}

void take_vectors() {
  for (vector_slot& v : vectors) {
    registers r;
    r.ax = static_cast<std::uint16_t>(0x3500 | v.number);
    std::uint16_t segment = 0;
    asm volatile("int $0x21\n\tmovw %%es, %1\n\tpushw %%ds\n\tpopw %%es"
                 : "+a"(r.ax), "=r"(segment), "=b"(r.bx)
                 :
                 : "memory", "cc");
    v.old_offset = r.bx;
    v.old_segment = segment;
    set_vector(v.number, code_segment(), offset_of(reinterpret_cast<const void*>(v.entry)));
  }
  vectors_taken = true;
}

void give_back_vectors() {
  if (!vectors_taken) return;
  for (const vector_slot& v : vectors) set_vector(v.number, v.old_segment, v.old_offset);
  vectors_taken = false;
}

}  // namespace

int failure_code(std::uint16_t dos_code) {
  if (dos_critical_flag != 0) {
    dos_critical_flag = 0;
    return 150 + dos_critical_number;
  }
  return dos_code == 0 ? 31 : dos_code;
}

void clear_critical_error() {
  dos_critical_flag = 0;
}

std::uint16_t psp_segment() {
  return dos_psp_segment;
}

// Less stack than this left at a seam call means that a call chain the build
// did not foresee is about to write over the data below the stack.
constexpr std::size_t stack_reserve = 128;

// Ends the program as the host ends one whose stack ran out (202), from the
// top of the stack again, so that the report and the exit have room.
[[noreturn]] void stack_fault() {
  asm volatile("movl $__stack_top, %%esp\n\tcalll dos_stack_fault" ::: "memory");
  __builtin_unreachable();
}

void check_break() {
  if (stack_room() < stack_reserve) stack_fault();
  if (dos_break_flag != 0) end_by_break();
}

void to_asciiz(const bounded_string& text, char* out, std::size_t limit) {
  std::size_t n = text.size() < limit ? text.size() : limit;
  for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = '\0';
}

}  // namespace backend

using backend::registers;

namespace {

// The command tail in the program segment prefix.
std::uint8_t tail_length() {
  const std::uint8_t length = backend::far_byte(backend::psp_segment(), 0x80);
  return length > 126 ? 126 : length;
}
char tail_char(int i) {
  return static_cast<char>(backend::far_byte(backend::psp_segment(), static_cast<std::uint16_t>(0x81 + i)));
}

}  // namespace

int param_count() {
  int count = 0;
  bool inside = false;
  for (int i = 0; i < tail_length(); ++i) {
    const bool word = static_cast<unsigned char>(tail_char(i)) > 32;
    if (word && !inside) ++count;
    inside = word;
  }
  return count;
}

bounded_string param_str(int index) {
  bounded_string out;
  int count = 0;
  bool inside = false;
  for (int i = 0; i < tail_length(); ++i) {
    const char c = tail_char(i);
    const bool word = static_cast<unsigned char>(c) > 32;
    if (word && !inside) ++count;
    inside = word;
    if (word && count == index) out.append(c);
    if (count > index) break;
  }
  return out;
}

void exit_program(int code) {
#if defined(DOSSUITE_TEST_HOOKS)
  backend::hooks_snapshot();
#endif
  backend::give_back_vectors();
  asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | (code & 0xFF))) : "memory");
  __builtin_unreachable();
}

namespace {

// The parameter block of DOS 4B00h, with the tail and the two file control blocks.
struct [[gnu::packed]] exec_block {
  std::uint16_t environment;  // 0: a copy of ours
  std::uint16_t tail_offset;
  std::uint16_t tail_segment;
  std::uint16_t fcb1_offset;
  std::uint16_t fcb1_segment;
  std::uint16_t fcb2_offset;
  std::uint16_t fcb2_segment;
};

// What one start hands to DOS, on the stack of exec_program: the start's
// chain is far from the deepest, so this costs no memory of its own.
struct exec_data {
  char path[80];
  char tail[128];
  std::uint8_t fcb1[37];
  std::uint8_t fcb2[37];
};
static_assert(offsetof(exec_data, tail) == 80, "dos_prepare_start finds the tail at 80");

// DOS 2901h: fills a default file control block from the text at offset;
// gives the offset past what it parsed.
std::uint16_t parse_fcb(std::uint16_t text, std::uint8_t* fcb) {
  registers r;
  r.ax = 0x2901;
  r.si = text;
  r.di = backend::offset_of(fcb);
  backend::call_dos(r);
  return r.si;
}

}  // namespace

void exec_program(const bounded_string& path, const bounded_string& tail) {
  backend::check_break();
  // A cut path or tail would start another file or hand over a shortened
  // argument: refused as DOS refuses what it cannot take.
  if (path.was_cut() || path.size() > 79) {
    dos_error = error_path_not_found;
    return;
  }
  exec_data data{};
  backend::to_asciiz(path, data.path, 79);
  // Only programs go to EXEC, a batch file through the interpreter: the
  // tail may start with the interpreter's part (startup-dos.S).
  const int prepared = dos_prepare_start(&data);
  if (prepared < 0) {
    dos_error = -prepared;
    return;
  }
  std::size_t length = static_cast<std::size_t>(prepared);  // of the tail handed over
  if (tail.was_cut() || length + tail.size() > 126) {
    dos_error = error_bad_environment;
    return;
  }
  for (std::size_t i = 0; i < tail.size(); ++i) data.tail[1 + length++] = tail[i];
  data.tail[0] = static_cast<char>(length);
  data.tail[1 + length] = '\r';
  const std::uint16_t next = parse_fcb(backend::offset_of(data.tail + 1), data.fcb1);
  parse_fcb(next, data.fcb2);

  const std::uint16_t segment = backend::data_segment();
  exec_block block = {0,       backend::offset_of(data.tail), segment, backend::offset_of(data.fcb1),
                      segment, backend::offset_of(data.fcb2), segment};
  backend::give_back_vectors();
  backend::clear_critical_error();
  const int code = dos_exec_raw(data.path, &block);
  backend::take_vectors();
  dos_error = code == 0 ? 0 : backend::failure_code(static_cast<std::uint16_t>(code));
  if (code != 0) return;
  // A child ended by Ctrl-Break ends the runner too, as shell loops do.
  registers r;
  r.ax = 0x4D00;
  backend::call_dos(r);
  if ((r.ax >> 8) == 1) backend::end_by_break();
}

std::size_t stack_room() {
  std::uint32_t sp = 0;
  asm volatile("movl %%esp, %0" : "=r"(sp));
  const auto bottom = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__stack_bottom));
  return sp > bottom ? sp - bottom : 0;
}

}  // namespace dos

extern "C" {

void dos_program_start() {
  dos::backend::take_vectors();
  dos::backend::start_console();
#if defined(DOSSUITE_TEST_HOOKS)
  dos::backend::hooks_start();
#endif
}

// A fault of the program itself: its report on DOS's standard error (the
// console), as the host writes it, then the end with code.
[[noreturn]] static void end_by_fault(const char* report, std::uint16_t length, int code) {
  dos::backend::registers r;
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = length;
  r.dx = dos::backend::offset_of(report);
  dos::backend::call_dos(r);
  dos::exit_program(code);
}

void dos_stack_fault() {
  static const char report[] = "\r\nErrore di esecuzione 202: stack esaurito.\r\n";
  end_by_fault(report, sizeof report - 1, 202);
}

void dos_divide_fault() {
  static const char report[] = "\r\nErrore di esecuzione 200: divisione per zero.\r\n";
  end_by_fault(report, sizeof report - 1, 200);
}
}
