// The environment as programs see it: PATH in drive form, COMSPEC defaulting
// to the interpreter beside the running program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/dos.h"
#include "tests/platform/machine_fixture.h"

namespace {

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_path_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
    const char* comspec = getenv("COMSPEC");
    had_comspec_ = comspec != nullptr;
    if (had_comspec_) saved_comspec_ = comspec;
    dir_.make_dir("tools/bin");
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    if (had_comspec_) {
      setenv("COMSPEC", saved_comspec_.c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }
  testsupport::temp_dir dir_;
  std::string saved_path_;
  std::string saved_comspec_;
  bool had_comspec_ = false;
};

TEST_F(EnvironmentTest, PathShowsDrivesAndLeavesOutWhatIsOnNone) {
  std::string error;
  ASSERT_TRUE(platformtest::start_headless("C=" + dir_.path() + ";D=/usr", dir_.path(), error)) << error;
  std::string host_path = dir_.path() + "/tools/bin:/usr/bin::/etc:relative/dir";
  setenv("PATH", host_path.c_str(), 1);
  // /etc lies on no mapped drive; the empty element is the working directory.
  EXPECT_EQ(std::string(dos::get_env("PATH").c_str()), "C:\\tools\\bin;D:\\bin;.;relative\\dir");
  EXPECT_EQ(std::string(dos::get_env("path").c_str()), "C:\\tools\\bin;D:\\bin;.;relative\\dir");

  // Only whole elements: the list ends before the element that 255 characters would cut.
  const std::string filler(240, 'f');
  dir_.make_dir(filler);
  host_path = dir_.path() + "/" + filler + ":" + dir_.path() + "/tools/bin:/usr/bin";
  setenv("PATH", host_path.c_str(), 1);
  const dos::bounded_string list = dos::get_env("PATH");
  EXPECT_EQ(std::string(list.c_str()), "C:\\" + filler);
}

TEST_F(EnvironmentTest, ComspecDefaultsToTheInterpreterBesideTheProgram) {
  unsetenv("COMSPEC");
  std::string error;
  ASSERT_TRUE(
      platformtest::start_headless("C=" + dir_.path(), dir_.path(), error, dir_.path() + "/tools/bin"))
      << error;
  EXPECT_EQ(std::string(dos::get_env("COMSPEC").c_str()), "C:\\tools\\bin\\doscmd");

  // A program directory on no drive leaves COMSPEC unset.
  ASSERT_TRUE(platformtest::start_headless("C=" + dir_.path(), dir_.path(), error, "/opt/elsewhere"))
      << error;
  EXPECT_TRUE(dos::get_env("COMSPEC").empty());

  // A host COMSPEC is given as it is.
  setenv("COMSPEC", "/bin/sh", 1);
  EXPECT_EQ(std::string(dos::get_env("COMSPEC").c_str()), "/bin/sh");
}

TEST_F(EnvironmentTest, NamesAreUpperCasedAndMissingOnesEmpty) {
  std::string error;
  ASSERT_TRUE(platformtest::start_headless("C=" + dir_.path(), dir_.path(), error)) << error;
  setenv("DOSSUITE_TEST_VALUE", "Hello=World", 1);
  EXPECT_EQ(std::string(dos::get_env("dossuite_test_value").c_str()), "Hello=World");
  EXPECT_TRUE(dos::get_env("DOSSUITE_TEST_VALU").empty());
  EXPECT_TRUE(dos::get_env("DOSSUITE_NOT_SET").empty());
  unsetenv("DOSSUITE_TEST_VALUE");
}

}  // namespace
