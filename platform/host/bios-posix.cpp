// The PC's clock, speaker and random numbers on the host: delay sleeps (or
// advances the virtual clock), the speaker is a log of its changes, and the
// generator is repeatable under DOSHOST_SEED.
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos.h"
#include "platform/host/console.h"
#include "platform/host/machine.h"

namespace dos::host {

namespace {

// The timer cannot make tones at or below this frequency.
constexpr unsigned lowest_tone_hz = 18;

// Scrambles the bits of x (splitmix64), so neighbouring seeds give unrelated series.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

std::uint64_t Console::now_ms() const {
  if (options_.virtual_clock) return virtual_ms_;
  auto elapsed = std::chrono::steady_clock::now() - start_time_;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Console::delay(unsigned milliseconds) {
  flush();
  check_break();
  if (options_.virtual_clock) {
    virtual_ms_ += milliseconds;
    return;
  }
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) check_break();
  check_break();
}

void Console::sound(unsigned hz) {
  if (hz <= lowest_tone_hz || hz == tone_) return;
  tone_ = hz;
  if (speaker_fd_ < 0) return;
  std::string line = std::to_string(now_ms()) + " " + std::to_string(hz) + "\n";
  ssize_t ignored = ::write(speaker_fd_, line.data(), line.size());
  (void)ignored;
}

void Console::no_sound() {
  if (tone_ == 0) return;
  tone_ = 0;
  if (speaker_fd_ < 0) return;
  std::string line = std::to_string(now_ms()) + " off\n";
  ssize_t ignored = ::write(speaker_fd_, line.data(), line.size());
  (void)ignored;
}

unsigned Console::random(unsigned n) {
  random_state_ = random_state_ * 6364136223846793005ULL + 1442695040888963407ULL;
  std::uint64_t value = mix(random_state_);
  return n == 0 ? 0 : static_cast<unsigned>(value % n);
}

void Console::randomize() {
  if (options_.seed) {
    random_state_ = mix(*options_.seed);
    return;
  }
  timeval now{};
  ::gettimeofday(&now, nullptr);
  random_state_ = mix(static_cast<std::uint64_t>(now.tv_sec) * 1000000ULL +
                      static_cast<std::uint64_t>(now.tv_usec) + static_cast<std::uint64_t>(::getpid()));
}

}  // namespace dos::host

namespace dos {

void sound(unsigned hz) {
  host::machine().console.sound(hz);
}

void no_sound() {
  host::machine().console.no_sound();
}

void delay(unsigned milliseconds) {
  host::machine().console.delay(milliseconds);
}

unsigned random(unsigned n) {
  return host::machine().console.random(n);
}

void randomize() {
  host::machine().console.randomize();
}

}  // namespace dos

namespace dos::host {
void Console::close_sound() {}
}  // namespace dos::host
