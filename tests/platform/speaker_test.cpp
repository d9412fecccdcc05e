// The speaker heard through the host's sound system: a tone recorded by an
// ALSA "file" device that the test's own configuration sets up, the setting
// that silences it, and the library loaded only when a program first sounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::program_path;
using testsupport::run_options;
using testsupport::run_program;

constexpr double sample_rate = 48000;

class SpeakerTest : public ::testing::Test {
 protected:
  // The probe with ALSA's default device recording raw samples to rec.raw
  // and nothing else of the host's configuration.
  run_options recorded(const std::vector<std::string>& arguments) {
    dir_.write("asound.conf", "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" +
                                  (dir_ / "rec.raw") + "\"\n  format \"raw\"\n}\n");
    run_options options;
    options.arguments = arguments;
    options.cwd = dir_.path();
    options.env = {{"DOSHOST_DRIVES", "C=" + dir_.path()},
                   {"ALSA_CONFIG_PATH", dir_ / "asound.conf"},
                   {"DOSHOST_SPEAKER", dir_ / "speaker.txt"}};
    return options;
  }
  // The recorded samples (16-bit little-endian, one channel).
  std::vector<std::int16_t> samples() {
    std::string bytes = dir_.read("rec.raw");
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      auto low = static_cast<unsigned char>(bytes[2 * i]);
      auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
      out[i] = static_cast<std::int16_t>(low | (high << 8));
    }
    return out;
  }
  testsupport::temp_dir dir_;
};

TEST_F(SpeakerTest, RecordedToneHasItsFrequencyAndDuration) {
  const struct {
    int ms;
    int hz;
  } cases[] = {{300, 440}, {500, 1000}, {250, 150}};
  for (const auto& c : cases) {
    auto run =
        run_program(program_path("dosprobe"), recorded({"tone", std::to_string(c.ms), std::to_string(c.hz)}));
    ASSERT_EQ(run.exit_code, 7) << run.errors;  // the probe's code for extra parameters
    EXPECT_EQ(run.output, "tone><done\r\n");
    EXPECT_EQ(run.errors, "");
    std::vector<std::int16_t> wave = samples();
    std::size_t first = 0;
    while (first < wave.size() && wave[first] == 0) ++first;
    std::size_t last = wave.size();
    while (last > first && wave[last - 1] == 0) --last;
    ASSERT_LT(first, last) << c.hz << ": nothing was recorded";
    const double seconds = static_cast<double>(last - first) / sample_rate;
    int changes = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
      if ((wave[i] > 0) != (wave[i - 1] > 0)) ++changes;
    }
    const double hz = changes / 2.0 / seconds;
    EXPECT_NEAR(seconds * 1000, c.ms, c.ms * 0.1) << c.hz;
    EXPECT_NEAR(hz, c.hz, c.hz * 0.1) << c.ms;
    // The speaker log is the same as without a sound device.
    std::string log = dir_.read("speaker.txt");
    EXPECT_EQ(log.find(std::to_string(c.hz)), log.find(' ') + 1) << log;
    EXPECT_NE(log.find(" off\n"), std::string::npos) << log;
    dir_.write("speaker.txt", "");
  }
}

TEST_F(SpeakerTest, SoundOffSettingAndTheVirtualClockPlayNothing) {
  for (const auto& setting : {std::pair<std::string, std::string>{"DOSHOST_SOUND", "off"},
                              std::pair<std::string, std::string>{"DOSHOST_CLOCK", "virtual"}}) {
    run_options options = recorded({"tone", "300", "440"});
    options.env[setting.first] = setting.second;
    auto run = run_program(program_path("dosprobe"), options);
    EXPECT_EQ(run.exit_code, 7) << setting.first;
    EXPECT_EQ(run.output, "tone><done\r\n") << setting.first;
    EXPECT_TRUE(samples().empty()) << setting.first;
    EXPECT_NE(dir_.read("speaker.txt").find(" 440\n"), std::string::npos) << setting.first;
  }
}

TEST_F(SpeakerTest, NoDeviceLeavesThePlainStreamAsItIs) {
  // No device in the configuration: the bell would ring on a terminal, but
  // a plain stream gets no extra byte, and ALSA says nothing on stderr.
  run_options options = recorded({"tone", "300", "440"});
  dir_.write("asound.conf", "");
  auto run = run_program(program_path("dosprobe"), options);
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_EQ(run.output, "tone><done\r\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(dir_.read("speaker.txt").find(" 440\n"), std::string::npos);
}

TEST_F(SpeakerTest, SoundLibraryIsLoadedOnlyAtTheFirstTone) {
  auto run = run_program(program_path("dosprobe"), recorded({"library"}));
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output, "before no after yes\r\n");
}

}  // namespace
