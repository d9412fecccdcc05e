// A started program of the Wine cases: writes each word of its command line
// after its own name followed by a blank, then a line end, as the host's
// script of the same case does.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) out += std::string(argv[i]) + " ";
  out += "\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  return 0;
}
