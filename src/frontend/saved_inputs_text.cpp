/*
 * Turns the window's inputs into settings text and back. Writing goes through the Put overloads in
 * a fixed order; reading goes line by line over a copy of the defaults, so the order of keys does
 * not matter and a repeated key takes its last value.
 */
#include "frontend/saved_inputs_text.h"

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

// Leaves the target untouched when the value is neither word; the match is case-sensitive.
bool TakeBool(std::string_view value, bool& into) {
  if (value == "true") {
    into = true;
  } else if (value == "false") {
    into = false;
  } else {
    return false;
  }
  return true;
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

std::optional<TSavedInputs> SavedInputsFromText(std::string_view text,
                                                const TSavedInputs& defaults) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // an editor's byte order mark
  TSavedInputs inputs = defaults;
  bool in_section = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line feed; the rest is then consumed whole, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!in_section) {
      if (line != kSection) return std::nullopt;
      in_section = true;
      continue;
    }
    // Only the first "=" divides, so "image_file=a=b.bin" gives the value "a=b.bin".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // Stays true for text keys and unknown keys; only a failed TakeBool clears it.
    bool known_bool = true;
    if (key == "image_file") {
      inputs.image_file = value;
    } else if (key == "device_address") {
      inputs.device_address = value;
    } else if (key == "device_port") {
      inputs.device_port = value;
    } else if (key == "local_port_text") {
      inputs.local_port_text = value;
    } else if (key == "random_local_port") {
      known_bool = TakeBool(value, inputs.random_local_port);
    } else if (key == "verbose") {
      known_bool = TakeBool(value, inputs.verbose);
    } else if (key == "compress") {
      known_bool = TakeBool(value, inputs.compress);
    }
    if (!known_bool) return std::nullopt;
  }
  // An empty text, or one of blank lines only, gets here without a section.
  if (!in_section) return std::nullopt;
  return inputs;
}

}  // namespace zelkora
