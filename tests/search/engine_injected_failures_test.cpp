// Failures the host seldom gives, injected at the seam: the engine's calls to
// the file handles go through the wrappers below (the test links them with
// --wrap), which fail one chosen call and pass every other one on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/search/engine_harness.h"

namespace {

enum class injected { none, seek, cut, prefix };
injected armed = injected::none;
bool after_create = false;  // the next write is the occurrence's first bytes

// Takes the armed failure when it is the one that matches.
bool take(injected which) {
  if (armed != which) return false;
  armed = injected::none;
  return true;
}

constexpr int injected_code = 29;  // DOS "write fault"

}  // namespace

// The seam's mangled names, as the linker's --wrap sees them.
extern "C" {
int __real__ZN3dos11seek_handleEii(int handle, std::int32_t offset);
int __real__ZN3dos12write_handleEiPKvm(int handle, const void* buffer, std::size_t count);
int __real__ZN3dos17create_new_handleERKNS_14bounded_stringERi(const dos::bounded_string& name, int& handle);

int __wrap__ZN3dos11seek_handleEii(int handle, std::int32_t offset) {
  if (take(injected::seek)) return injected_code;
  return __real__ZN3dos11seek_handleEii(handle, offset);
}
int __wrap__ZN3dos12write_handleEiPKvm(int handle, const void* buffer, std::size_t count) {
  const bool prefix = after_create;
  after_create = false;
  if (count == 0 && take(injected::cut)) return injected_code;
  if (prefix && take(injected::prefix)) return injected_code;
  return __real__ZN3dos12write_handleEiPKvm(handle, buffer, count);
}
int __wrap__ZN3dos17create_new_handleERKNS_14bounded_stringERi(const dos::bounded_string& name, int& handle) {
  const int code = __real__ZN3dos17create_new_handleERKNS_14bounded_stringERi(name, handle);
  after_create = code == 0;
  return code;
}
}

namespace vesktest {
namespace {

using namespace std::string_literals;

// Each failure ends the file's search on its line, with the message and a
// beep, and the extraction file keeps what reached it.
TEST(EngineInjectedFailures, SeekCutAndPrefixWriteAreReported) {
  struct failure_case {
    const char* what;
    injected failure;
    std::string first_file;
  };
  const failure_case cases[] = {
      {"the seek back to the occurrence", injected::seek, "ABCdefABC"},
      {"the cut at the occurrence", injected::cut, "ABCdefABC"},
      {"the occurrence's first bytes", injected::prefix, ""},
  };
  for (const auto& c : cases) {
    engine_harness engine;
    engine.write("A.TXT", "xxABCdefABCghi");
    ASSERT_TRUE(engine.start());
    armed = c.failure;
    engine.run("ABC", "A.TXT", false);
    EXPECT_EQ(armed, injected::none) << c.what << ": the failure was never met";
    armed = injected::none;
    EXPECT_EQ(engine.shown(),
              "\r\n- A.TXT\r\n     --> ESTIRPAT.001\0     - ERRORE Scrivendo su File di Estirpazione."s)
        << c.what;
    EXPECT_EQ(engine.beeps(), 1) << c.what;
    const auto files = engine.extractions();
    ASSERT_EQ(files.size(), 1U) << c.what;
    EXPECT_EQ(files[0].second, c.first_file) << c.what;
  }
}

}  // namespace
}  // namespace vesktest
