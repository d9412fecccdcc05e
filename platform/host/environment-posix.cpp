// The environment as a DOS program sees it: host variables, with PATH in
// drive form and COMSPEC naming the suite's interpreter when the host has none.
#include <unistd.h>

#include <new>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/host/interpreter.h"
#include "platform/host/machine.h"

namespace dos::host {

namespace {

const char* host_value(const std::string& name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    if (std::string_view(text).substr(0, name.size()) == name && text[name.size()] == '=') {
      return text + name.size() + 1;
    }
  }
  return nullptr;
}

// Each host directory as its drive path; those on no drive are left out, an
// empty element (the working directory) becomes ".". Only whole elements: the
// list ends before the first one that does not fit in 255 characters, since a
// cut element would name another directory. It ends too before an element
// whose name holds ";", which DOS would read as two other directories; left
// out instead, it would let a later directory's program of the same name be
// started in place of its own.
bounded_string dos_path_list(const std::string& host_list) {
  bounded_string out;
  std::size_t start = 0;
  bool first = true;
  while (start <= host_list.size()) {
    std::size_t end = host_list.find(':', start);
    if (end == std::string::npos) end = host_list.size();
    std::string element = host_list.substr(start, end - start);
    bounded_string dos_element;
    bool keep = true;
    if (element.empty()) {
      dos_element = ".";
    } else if (element[0] == '/') {
      keep = machine().drives.to_dos_path(element, dos_element);
    } else {
      for (char c : element) dos_element.append(c == '/' ? '\\' : c);
    }
    if (keep) {
      for (std::size_t i = 0; i < dos_element.size(); ++i) {
        if (dos_element[i] == ';') return out;
      }
      bounded_string longer = out;
      if (!first) longer.append(';');
      longer.append(dos_element);
      if (longer.was_cut() || dos_element.was_cut()) break;
      out = longer;
      first = false;
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

}  // namespace dos::host

namespace dos {

// Without memory to make the DOS form of a value, the value is empty.
bounded_string get_env(const bounded_string& name) try {
  std::string wanted;
  for (std::size_t i = 0; i < name.size(); ++i) wanted += upper_case(name[i]);
  const char* value = host::host_value(wanted);
  if (wanted == "PATH" && value != nullptr) return host::dos_path_list(value);
  if (wanted == "COMSPEC" && value == nullptr) return host::default_comspec();
  bounded_string out;
  if (value != nullptr) out.append(value);
  return out;
} catch (const std::bad_alloc&) {
  return {};
}

}  // namespace dos
