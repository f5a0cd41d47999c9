#include "frontend/saved_inputs_text.h"

#include "flash/device_text.h"

namespace zelkora {

namespace {

constexpr std::string_view kSection = "[inputs]";

// Without a line break the search gives npos, and substr then keeps the whole value.
std::string_view FirstLine(std::string_view value) {
  return value.substr(0, value.find_first_of("\r\n"));
}

void Put(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append("=").append(FirstLine(value)).append("\n");
}

void Put(std::string& out, std::string_view key, bool value) {
  // The explicit string_view matters: a plain literal would convert to bool first, pick this same
  // overload and recurse without end.
  Put(out, key, value ? std::string_view("true") : std::string_view("false"));
}

void TakeBool(std::string_view value, bool& into) {
  if (value == "true") into = true;
  if (value == "false") into = false;
}

// Takes the line's value when it can be read; a line that cannot leaves the inputs as they are.
void TakeLine(std::string_view line, TSavedInputs& inputs) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  if (line.find('\0') != std::string_view::npos || !IsUtf8(line)) return;
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  if (key == "image_file") {
    inputs.image_file = value;
  } else if (key == "device_address") {
    inputs.device_address = value;
  } else if (key == "device_port") {
    inputs.device_port = value;
  } else if (key == "local_port_text") {
    inputs.local_port_text = value;
  } else if (key == "random_local_port") {
    TakeBool(value, inputs.random_local_port);
  } else if (key == "verbose") {
    TakeBool(value, inputs.verbose);
  } else if (key == "compress") {
    TakeBool(value, inputs.compress);
  }
}

}  // namespace

std::string SavedInputsText(const TSavedInputs& inputs) {
  std::string out(kSection);
  out += "\n";
  Put(out, "image_file", inputs.image_file);
  Put(out, "device_address", inputs.device_address);
  Put(out, "device_port", inputs.device_port);
  Put(out, "random_local_port", inputs.random_local_port);
  Put(out, "local_port_text", inputs.local_port_text);
  Put(out, "verbose", inputs.verbose);
  Put(out, "compress", inputs.compress);
  return out;
}

TSavedInputs SavedInputsFromText(std::string_view text, const TSavedInputs& defaults) {
  TSavedInputs inputs = defaults;
  if (text.size() > kLargestSavedInputsText) return inputs;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // an editor's byte order mark
  bool in_section = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[' && line.back() == ']') {
      in_section = line == kSection;
      continue;
    }
    if (in_section) TakeLine(line, inputs);
  }
  return inputs;
}

}  // namespace zelkora
