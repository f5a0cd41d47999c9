#pragma once

// The kept inputs' case table, one rule for both windows: a settings file's bytes and the
// inputs a window starts with, run against the shared text and each window's store.

#include <string>
#include <vector>

#include "frontend/saved_inputs.h"
#include "frontend/saved_inputs_text.h"

namespace zelkora::testing {

struct SavedInputsCase {
  const char* name;
  std::string file;       // the settings file's bytes
  TSavedInputs expected;  // what the window starts with; a default input is one not taken
};

// A file of the given size: the section, the line, and a key no version knows filling the rest.
inline std::string PaddedFile(const std::string& line, std::size_t size) {
  std::string file = "[inputs]\n" + line + "\npadding=";
  file.resize(size - 1, 'x');
  return file + "\n";
}

// The defaults with the change: the inputs a file gives.
template <class Change>
TSavedInputs Kept(Change change) {
  TSavedInputs inputs;
  change(inputs);
  return inputs;
}

inline std::vector<SavedInputsCase> SavedInputsCases() {
  using namespace std::string_literals;
  const TSavedInputs every{
      "C:\\fw\\b\xC3\xA4r = 2.bin", "esp-1.local", "3232", false, "4000", true, true};
  return {
      {"missing or empty", "", {}},
      {"section only", "[inputs]\n", {}},
      {"every key", SavedInputsText(every), every},
      {"an unreadable boolean is skipped, the others kept",
       "[inputs]\nimage_file=a.bin\ncompress=${COMPRESS:-false}\nrandom_local_port=no\n"
       "verbose=true\n",
       Kept([](TSavedInputs& i) {
         i.image_file = "a.bin";
         i.verbose = true;
       })},
      {"a line without = is skipped", "[inputs]\nimage_file a.bin\ndevice_port=3232\n",
       Kept([](TSavedInputs& i) { i.device_port = "3232"; })},
      {"a NUL byte spoils its line only", "[inputs]\nimage_file=a\0b.bin\nverbose=true\n"s,
       Kept([](TSavedInputs& i) { i.verbose = true; })},
      {"bytes that are not UTF-8 spoil their line only",
       "[inputs]\ndevice_address=esp-\xFF\xFE.local\ndevice_port=3232\n",
       Kept([](TSavedInputs& i) { i.device_port = "3232"; })},
      {"values are taken as they are",
       "[inputs]\nimage_file= a=b, c;d#e\\f\"g.bin \ndevice_address=\nlocal_port_text=$1F40\n",
       Kept([](TSavedInputs& i) {
         i.image_file = " a=b, c;d#e\\f\"g.bin ";
         i.device_address = "";
         i.local_port_text = "$1F40";
       })},
      {"the last of a key given twice", "[inputs]\nverbose=false\nverbose=true\nverbose=maybe\n",
       Kept([](TSavedInputs& i) { i.verbose = true; })},
      {"an unknown key is passed over", "[inputs]\nzoom=2\ndevice_port=3232\n",
       Kept([](TSavedInputs& i) { i.device_port = "3232"; })},
      {"CR LF lines, a byte order mark, no line break at the end",
       "\xEF\xBB\xBF[inputs]\r\nimage_file=a.bin\r\ncompress=true", Kept([](TSavedInputs& i) {
         i.image_file = "a.bin";
         i.compress = true;
       })},
      {"keys outside the section are not inputs",
       "image_file=before.bin\n[window]\nimage_file=w.bin\n[inputs]\nverbose=true\n[later]\n"
       "device_port=1\n",
       Kept([](TSavedInputs& i) { i.verbose = true; })},
      {"no section", "image_file=a.bin\nverbose=true\n", {}},
      {"a cut-off section name", "[inputs\nimage_file=a.bin\n", {}},
      {"not text at all", "\x89PNG\r\n\x1a\nimage_file=evil.bin\n", {}},
      {"a file over 64 KiB is read", PaddedFile("verbose=true", 100 * 1024),
       Kept([](TSavedInputs& i) { i.verbose = true; })},
      {"a file of 1 MiB is read", PaddedFile("verbose=true", kLargestSavedInputsText),
       Kept([](TSavedInputs& i) { i.verbose = true; })},
      {"a file over 1 MiB is not read",
       PaddedFile("verbose=true", kLargestSavedInputsText + 1),
       {}},
  };
}

inline bool SameInputs(const TSavedInputs& a, const TSavedInputs& b) {
  return a.image_file == b.image_file && a.device_address == b.device_address &&
         a.device_port == b.device_port && a.random_local_port == b.random_local_port &&
         a.local_port_text == b.local_port_text && a.verbose == b.verbose &&
         a.compress == b.compress;
}

inline std::string ShowInputs(const TSavedInputs& i) {
  return "[" + i.image_file + "|" + i.device_address + "|" + i.device_port + "|" +
         std::to_string(i.random_local_port) + "|" + i.local_port_text + "|" +
         std::to_string(i.verbose) + "|" + std::to_string(i.compress) + "]";
}

}  // namespace zelkora::testing
