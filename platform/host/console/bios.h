// The PC's clock, speaker and random numbers on the host: the part of the
// console that the BIOS and the timer provide on a PC.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/common/random_series.h"
#include "platform/host/console/console_options.h"

namespace dos::host {

class host_bios {
 public:
  // What the bios asks of the screen it serves: the output written out
  // before a wait, and the terminal's bell rung (nothing on a virtual screen).
  struct screen_hooks {
    std::function<void()> flush;
    std::function<void()> ring_bell;
  };

  host_bios() = default;
  host_bios(const host_bios&) = delete;
  host_bios& operator=(const host_bios&) = delete;
  ~host_bios() { close(); }

  // Takes the settings and starts the clock.
  void start(const console_options& options, screen_hooks hooks);
  // The speaker's log (DOSHOST_SPEAKER); false with a one-line message when
  // it cannot be written.
  bool open_speaker_log(const std::string& path, std::string& error);
  // At the end: the tone in force sounds up to now, then the device is closed.
  void finish();
  // The log and the sound device closed, without sounding more.
  void close();

  // ---- Clock.
  // Milliseconds since the start (on the virtual clock: as far as it was moved).
  std::uint64_t now_ms() const;
  // Writes out the screen, then sleeps (or moves the virtual clock); a
  // Ctrl-Break that comes meanwhile ends the program.
  void delay(unsigned milliseconds);
  // Sleeps, or jumps the virtual clock, until the clock shows ms.
  void wait_until(std::uint64_t ms);

  // ---- Speaker.
  void sound(unsigned hz);
  void no_sound();

  // ---- Random numbers.
  unsigned random(unsigned n);
  void randomize();

 private:
  // Opens the sound device at the first tone; false when there is none.
  bool open_sound();
  // Writes the tone in force from the samples written so far up to ms.
  void play_until(std::uint64_t ms);
  // Rings the bell once for a tone held 200 ms or more, where nothing sounds.
  void ring_for_long_tone(std::uint64_t until_ms);
  void close_sound();

  screen_hooks hooks_;
  bool virtual_clock_ = false;
  bool sound_off_ = false;
  std::optional<unsigned> seed_;

  std::chrono::steady_clock::time_point start_time_{};
  std::uint64_t virtual_ms_ = 0;
  unsigned tone_ = 0;
  std::uint64_t tone_start_ms_ = 0;
  bool bell_rung_ = false;  // for the tone in force
  int speaker_fd_ = -1;
  struct sound_device;
  sound_device* sound_ = nullptr;  // the open sound device
  bool sound_tried_ = false;
  random_series random_;  // the same series as every 64-bit backend draws
};

}  // namespace dos::host
