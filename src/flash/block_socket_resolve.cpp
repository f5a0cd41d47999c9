// Turning the address and port texts of a bind or connect into an address.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <utility>

#include "discovery/dns_name.h"
#include "discovery/local_name.h"
#include "flash/block_socket_impl.h"
#include "net/call_within.h"

namespace zelkora {
namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Letters, digits and hyphens, at least one letter, starting with a letter or digit: a text
// that no resolver can mistake for a number (some read "-1" or " 80" as one and wrap it).
bool ServiceNameSyntax(std::string_view text) {
  if (text.empty() || !std::isalnum(static_cast<unsigned char>(text.front()))) return false;
  bool letter = false;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      letter = true;
    } else if (!std::isdigit(u) && c != '-') {
      return false;
    }
  }
  return letter;
}

// A decimal port is checked here, digit by digit, so that no number wraps into another port.
std::int32_t ParsePort(const std::string& text, net::SocketKind kind, std::uint16_t& port) {
  if (AllDigits(text)) {
    std::uint32_t value = 0;
    for (const char c : text) {
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      if (value > 65535) return kSocketInvalidArgument;
    }
    if (value == 0) return kSocketInvalidArgument;
    port = static_cast<std::uint16_t>(value);
    return 0;
  }
  if (ServiceNameSyntax(text) && net::LookupService(text, kind, port) && port != 0) return 0;
  return kSocketInvalidArgument;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Names under "invalid" never exist; they are answered here without asking any name server.
bool ReservedInvalidName(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  constexpr std::string_view kLabel = "invalid";
  if (host.size() < kLabel.size()) return false;
  const std::string_view tail = host.substr(host.size() - kLabel.size());
  if (!EqualsIgnoringCase(tail, kLabel)) return false;
  return host.size() == kLabel.size() || host[host.size() - kLabel.size() - 1] == '.';
}

// A device's ".local" name, which many systems cannot resolve themselves (Windows without its
// service, Linux without an mDNS resolver): asked over multicast DNS first, then the system's
// resolver, 2 s in all.
constexpr int kLocalNameMs = 2000;
constexpr int kLocalNameQueryMs = 1000;

std::int32_t ResolveLocalName(const std::string& host, net::SocketKind kind, net::NetAddress& out) {
  const auto start = std::chrono::steady_clock::now();
  if (const auto found = discovery::QueryLocalName(host, kLocalNameQueryMs)) {
    out = net::NetAddress{};
    std::memcpy(out.bytes.data(), found->data(), found->size());
    return 0;
  }
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
  using Answer = std::pair<std::int32_t, net::NetAddress>;
  const auto answer = net::CallWithin<Answer>(
      static_cast<int>(std::max<long long>(kLocalNameMs - spent, 0)), [host, kind] {
        Answer a;
        a.first = net::ResolveHost(host, kind, /*passive=*/false, a.second);
        return a;
      });
  if (!answer) return kErrorHostNotFound;
  out = answer->second;
  return answer->first;
}

}  // namespace

std::int32_t TBlockSocket::Impl::Resolve(const std::string& ip, const std::string& port,
                                         bool passive, net::NetAddress& out) {
  out = net::NetAddress{};
  std::uint16_t port_number = 0;
  if (const std::int32_t code = ParsePort(port, kind, port_number); code != 0) return code;
  if (ip.empty() || ReservedInvalidName(ip)) return kErrorHostNotFound;
  net::NetAddress address;
  const std::int32_t code = !passive && discovery::IsLocalName(ip)
                                ? ResolveLocalName(ip, kind, address)
                                : net::ResolveHost(ip, kind, passive, address);
  if (code != 0) return code;
  address.port = port_number;
  out = address;
  return 0;
}

void TBlockSocket::Impl::ReportResolved(std::int32_t code, const net::NetAddress& address) {
  std::string value = code == 0 ? net::NumericText(address) : std::string{};
  value.push_back(':');
  value.append(Count(code == 0 ? address.port : 0));
  Report(THookSocketReason::HR_ResolvingEnd, value);
}

}  // namespace zelkora
