// How the console of a machine is set up: where its screen and keys are, and
// the settings of the test interface (DOSHOST_*) for its clock, speaker,
// keys and snapshots.
#pragma once

#include <optional>
#include <string>

namespace dos::host {

struct console_options {
  // Unset: headless (a virtual screen) unless standard output is the
  // controlling terminal; keys from the terminal when key_fd is it.
  std::optional<bool> headless;
  int stream_fd = 1;             // the terminal drawn on, or the plain stream (-1: none)
  int key_fd = 0;                // where the keys come from
  bool virtual_clock = false;    // DOSHOST_CLOCK=virtual
  std::optional<unsigned> seed;  // DOSHOST_SEED
  std::string keys_file;         // DOSHOST_KEYS
  std::string speaker_file;      // DOSHOST_SPEAKER
  std::string screen_file;       // DOSHOST_SCREEN
  bool no_color = false;         // NO_COLOR set, or TERM=dumb
  bool dumb_terminal = false;    // TERM=dumb: no cursor moves either
  bool sound_off = false;        // DOSHOST_SOUND=off: the speaker stays silent
};

}  // namespace dos::host
