/*
 * Converts names between dotted text and labels, and compares them without regard to ASCII case.
 * SameDnsName and DnsNameKey fold letters through the same Lower, so names that compare equal also
 * share a map key.
 */
#include "discovery/dns_name.h"

namespace zelkora::discovery {
namespace {

constexpr std::size_t kMaxLabel = 63;
// Wire form needs two bytes more than the text: each dot stands for a length byte, and the first
// length and the root's zero come on top. So 253 characters fill the 255 bytes allowed.
constexpr std::size_t kMaxNameText = 253;

char Lower(char c) {
  // Bytes outside A to Z, those of UTF-8 letters included, pass unchanged, whatever the locale.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameLabel(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<TDnsName> DnsNameFromText(std::string_view text) {
  // Just one final dot is taken off, so "board.." still fails on an empty label.
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.size() > kMaxNameText) return std::nullopt;
  TDnsName name;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    // For the last label dot is npos; the count then runs far past the end and substr cuts it
    // there.
    const std::string_view label = text.substr(start, dot - start);
    if (label.empty() || label.size() > kMaxLabel) return std::nullopt;
    name.emplace_back(label);
    if (dot == std::string_view::npos) return name;
    start = dot + 1;
  }
}

std::string DnsNameText(const TDnsName& name) {
  std::string text;
  for (const std::string& label : name) {
    // A dot inside a label looks like a separator here, so lookups go by DnsNameKey, not by this
    // text.
    if (!text.empty()) text.push_back('.');
    text += label;
  }
  return text;
}

bool SameDnsName(const TDnsName& a, const TDnsName& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameLabel(a[i], b[i])) return false;
  }
  return true;
}

std::string DnsNameKey(const TDnsName& name) {
  // Each label behind its length, so that a label holding a dot keeps a key of its own.
  std::string key;
  for (const std::string& label : name) {
    key.push_back(static_cast<char>(label.size()));
    for (const char c : label)
      key.push_back(Lower(c));
  }
  return key;
}

bool IsLocalName(std::string_view host) {
  const auto name = DnsNameFromText(host);
  // A bare "local" has one label and does not count.
  return name && name->size() >= 2 && SameLabel(name->back(), "local");
}

}  // namespace zelkora::discovery
