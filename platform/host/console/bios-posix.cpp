// The PC's clock, speaker and random numbers on the host: delay sleeps (or
// advances the virtual clock); the speaker plays its tones as a square wave
// through ALSA (loaded at the first tone, so programs that never sound never
// load it), rings the terminal bell for a long tone where no sound device
// opens, and logs its changes for tests; the generator is repeatable under
// DOSHOST_SEED.
#include <alsa/asoundlib.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <utility>

#include "platform/dos.h"
#include "platform/host/console/bios.h"
#include "platform/host/console/console.h"
#include "platform/host/console/logs.h"
#include "platform/host/machine.h"
#include "platform/host/outside_contact.h"
#include "platform/host/signals.h"
#include "platform/host/sound_library.h"

namespace dos::host {

namespace {

// The timer cannot make tones at or below this frequency.
constexpr unsigned lowest_tone_hz = 18;

// Samples per second, and how far the device's buffer reaches ahead.
constexpr unsigned sample_rate = 48000;
constexpr unsigned device_latency_us = 100000;
// Time that passed with nothing written (a key wait, say) is made up for
// at most this far, so a long pause does not turn into a late tone.
constexpr std::uint64_t catch_up_limit_ms = 100;
// A tone this long rings the bell where nothing sounds.
constexpr std::uint64_t bell_tone_ms = 200;
// Loud enough to hear, well below the full range.
constexpr std::int16_t amplitude = 6000;

// ALSA reports every failure on standard error unless told otherwise; a
// missing sound device is no failure of the program.
// NOLINTNEXTLINE(cert-dcl50-cpp): the handler type ALSA calls is variadic
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::uint64_t host_bios::now_ms() const {
  if (virtual_clock_) return virtual_ms_;
  auto elapsed = std::chrono::steady_clock::now() - start_time_;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void host_bios::start(const console_options& options, screen_hooks hooks) {
  hooks_ = std::move(hooks);
  virtual_clock_ = options.virtual_clock;
  sound_off_ = options.sound_off;
  seed_ = options.seed;
  start_time_ = std::chrono::steady_clock::now();
}

bool host_bios::open_speaker_log(const std::string& path, std::string& error) {
  speaker_fd_ = open_checked_log("DOSHOST_SPEAKER", path, error);
  return speaker_fd_ >= 0;
}

void host_bios::finish() {
  if (sound_ != nullptr) play_until(now_ms());
  close_sound();
}

void host_bios::close() {
  if (speaker_fd_ >= 0) ::close(speaker_fd_);
  speaker_fd_ = -1;
  close_sound();
}

void host_bios::delay(unsigned milliseconds) {
  if (hooks_.flush) hooks_.flush();
  check_break();
  if (virtual_clock_) {
    virtual_ms_ += milliseconds;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The samples of the whole wait go out first; a device whose buffer is
  // full takes them at its own pace, and the sleep makes up the rest.
  if (sound_ != nullptr) {
    play_until(now_ms() + milliseconds);
  } else {
    ring_for_long_tone(now_ms() + milliseconds);
  }
  while (true) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    if (::nanosleep(&wait, nullptr) != 0 && errno == EINTR) check_break();
  }
  outside_contact::note();  // the clock, read
  check_break();
}

void host_bios::wait_until(std::uint64_t ms) {
  if (virtual_clock_) {
    if (ms > virtual_ms_) virtual_ms_ = ms;
    return;
  }
  std::uint64_t now = now_ms();
  if (ms > now) delay(static_cast<unsigned>(ms - now));
}

void host_bios::sound(unsigned hz) {
  if (hz <= lowest_tone_hz || hz == tone_) return;
  const outside_contact::exchange contact;
  const std::uint64_t now = now_ms();
  if (!sound_tried_) open_sound();
  if (sound_ != nullptr) play_until(now);  // what sounded up to now, with the old tone
  if (tone_ == 0) {
    tone_start_ms_ = now;
    bell_rung_ = false;
  }
  tone_ = hz;
  if (speaker_fd_ < 0) return;
  // Made in place: a log line must not need memory that may have run out.
  char line[48];
  const int length = std::snprintf(line, sizeof line, "%" PRIu64 " %u\n", now, hz);
  ssize_t ignored = ::write(speaker_fd_, line, static_cast<std::size_t>(length));
  (void)ignored;
}

void host_bios::no_sound() {
  if (tone_ == 0) return;
  const outside_contact::exchange contact;
  const std::uint64_t now = now_ms();
  if (sound_ != nullptr) {
    play_until(now);
  } else {
    ring_for_long_tone(now);
  }
  tone_ = 0;
  if (speaker_fd_ < 0) return;
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%" PRIu64 " off\n", now);
  ssize_t ignored = ::write(speaker_fd_, line, static_cast<std::size_t>(length));
  (void)ignored;
}

// The sound device and the few ALSA functions used, looked up at run time.
struct host_bios::sound_device {
  void* library = nullptr;
  snd_pcm_t* pcm = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drain) drain = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  std::uint64_t origin_ms = 0;  // the clock when the first sample was due
  std::uint64_t frames = 0;     // samples written since
  unsigned phase = 0;           // position in the square wave, in Hz-samples
};

bool host_bios::open_sound() {
  sound_tried_ = true;
  // On the virtual clock nothing waits, so nothing could be heard.
  if (sound_off_ || virtual_clock_) return false;
  void* library = load_sound_library();
  if (library == nullptr) return false;
  auto find = [library](auto& function, const char* name) {
    function =
        reinterpret_cast<std::remove_reference_t<decltype(function)>>(sound_library_function(library, name));
    return function != nullptr;
  };
  decltype(&snd_lib_error_set_handler) set_error_handler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_nonblock) nonblock = nullptr;
  decltype(&snd_pcm_set_params) set_params = nullptr;
  sound_device device;
  device.library = library;
  if (!find(set_error_handler, "snd_lib_error_set_handler") || !find(open, "snd_pcm_open") ||
      !find(nonblock, "snd_pcm_nonblock") || !find(set_params, "snd_pcm_set_params") ||
      !find(device.writei, "snd_pcm_writei") || !find(device.recover, "snd_pcm_recover") ||
      !find(device.drain, "snd_pcm_drain") || !find(device.close, "snd_pcm_close")) {
    unload_sound_library(library);
    return false;
  }
  set_error_handler(quiet_alsa);
  // Opened without waiting for a device another program holds; written to
  // with waits, which pace a real device.
  if (open(&device.pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    unload_sound_library(library);
    return false;
  }
  if (nonblock(device.pcm, 0) < 0 ||
      set_params(device.pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sample_rate, 1,
                 device_latency_us) < 0) {
    device.close(device.pcm);
    unload_sound_library(library);
    return false;
  }
  device.origin_ms = now_ms();
  sound_ = new (std::nothrow) sound_device(device);
  if (sound_ == nullptr) {
    // No memory for it: silent, as without a device.
    device.close(device.pcm);
    unload_sound_library(library);
    return false;
  }
  return true;
}

void host_bios::play_until(std::uint64_t ms) {
  sound_device& device = *sound_;
  if (ms <= device.origin_ms) return;
  const std::uint64_t due = (ms - device.origin_ms) * sample_rate / 1000;
  if (due <= device.frames) return;
  const std::uint64_t limit = (catch_up_limit_ms + (ms > now_ms() ? ms - now_ms() : 0)) * sample_rate / 1000;
  if (due - device.frames > limit) device.frames = due - limit;
  std::int16_t block[1024];
  while (device.frames < due) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(due - device.frames, 1024));
    for (std::size_t i = 0; i < count; ++i) {
      if (tone_ == 0) {
        block[i] = 0;
        continue;
      }
      // phase runs over sample_rate per period: the first half is high.
      block[i] = device.phase < sample_rate / 2 ? amplitude : static_cast<std::int16_t>(-amplitude);
      device.phase = (device.phase + tone_) % sample_rate;
    }
    snd_pcm_sframes_t written = device.writei(device.pcm, block, count);
    if (written < 0) {
      // An underrun (nothing came for a while) or a suspend: start again.
      if (device.recover(device.pcm, static_cast<int>(written), 1) < 0) {
        close_sound();
        return;
      }
      continue;
    }
    device.frames += static_cast<std::uint64_t>(written);
  }
  if (tone_ == 0) device.phase = 0;
}

void host_bios::ring_for_long_tone(std::uint64_t until_ms) {
  if (!sound_tried_ || tone_ == 0 || bell_rung_ || sound_off_ || virtual_clock_) return;
  if (until_ms < tone_start_ms_ + bell_tone_ms) return;
  bell_rung_ = true;
  if (hooks_.ring_bell) hooks_.ring_bell();
}

void host_bios::close_sound() {
  if (sound_ == nullptr) return;
  sound_device* device = sound_;
  sound_ = nullptr;
  device->drain(device->pcm);
  device->close(device->pcm);
  delete device;
}

unsigned host_bios::random(unsigned n) {
  return random_.next(n);
}

void host_bios::randomize() {
  if (seed_) {
    random_.seed(*seed_);
    return;
  }
  const outside_contact::exchange contact;  // the clock
  timeval now{};
  ::gettimeofday(&now, nullptr);
  random_.seed(static_cast<std::uint64_t>(now.tv_sec) * 1000000ULL + static_cast<std::uint64_t>(now.tv_usec) +
               static_cast<std::uint64_t>(::getpid()));
}

}  // namespace dos::host

namespace dos {

void sound(unsigned hz) {
  host::machine().console.bios().sound(hz);
}

void no_sound() {
  host::machine().console.bios().no_sound();
}

void delay(unsigned milliseconds) {
  host::machine().console.bios().delay(milliseconds);
}

unsigned random(unsigned n) {
  return host::machine().console.bios().random(n);
}

void randomize() {
  host::machine().console.bios().randomize();
}

}  // namespace dos
