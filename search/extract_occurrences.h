// The engine of vesk: searches one file for a pattern and cuts it into
// numbered extraction files in the current directory.
#pragma once

#include <cstddef>

#include "platform/dos.h"

namespace vesk {

// Sizes of the engine's two buffers, shown on the start-up screen.
inline constexpr std::size_t read_buffer_size = 33000;
inline constexpr std::size_t write_buffer_size = 22000;

// Base name of the extraction files; the walk never searches a file whose
// name begins with it.
inline constexpr const char* extraction_base_name = "ESTIRPAT";

// Searches file_name for pattern (1 to 255 characters) and writes one
// extraction file per occurrence, with its console lines; reports its own
// failures and always returns.
void extract_occurrences(const dos::bounded_string& pattern, const dos::bounded_string& file_name,
                         bool ignore_case, const dos::bounded_string& base_name);

}  // namespace vesk
