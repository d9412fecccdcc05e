// A started program of the Wine cases: writes "ciao" and a line end, ends with 0.
#include <windows.h>

int main() {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ciao\r\n", 6, &written, nullptr);
  return 0;
}
