// A started program of the Wine runs that waits for Ctrl-C: writes "attesa"
// and a line end, then waits up to a minute. Ctrl-C ends it as Windows ends
// a console program by default; with the argument "prendi" it takes Ctrl-C
// itself, writes "preso" and ends with 0.
#include <windows.h>

#include <cstring>

namespace {

HANDLE taken = nullptr;

BOOL WINAPI on_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  SetEvent(taken);
  return TRUE;
}

void say(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const bool take = argc > 1 && std::strcmp(argv[1], "prendi") == 0;
  if (take) SetConsoleCtrlHandler(on_control, TRUE);
  say("attesa\r\n");
  if (WaitForSingleObject(taken, 60000) == WAIT_OBJECT_0) {
    say("preso\r\n");
    return 0;
  }
  return 1;
}
