/*
 * Reads the Windows firewall's profiles and rules through COM and turns them into the program's
 * own types. SystemFirewallReader enters COM, creates the policy object and asks it anew on each
 * call; small owners release the interfaces and strings that come back through out parameters.
 * Strings leave as UTF-8. If COM or the policy object is unavailable, the reader still exists, but
 * its policy pointer stays null and its methods answer nullopt.
 */
#include <windows.h>
// After windows.h:
#include <netfw.h>
#include <oleauto.h>

#include "frontend/windows_firewall.h"

namespace zelkora {

namespace {

constexpr long kProtocolAny = 256;  // NET_FW_IP_PROTOCOL_ANY, missing from some headers

// Owns one COM reference and releases it at the end of its scope. Copying is deleted because a
// second owner would release the same reference again.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  // Meant for an empty pointer: writing over a held one would lose its reference without a
  // Release.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Owns a string that a COM getter allocated. It may stay null, which SysFreeString accepts and
// Utf8 turns into an empty string.
class Bstr {
 public:
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { ::SysFreeString(text_); }
  BSTR* Out() { return &text_; }
  const wchar_t* get() const { return text_; }

 private:
  BSTR text_ = nullptr;
};

std::string Utf8(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  // A length of -1 makes the call count the terminating NUL too, so "abc" gives 4.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  // Drops the NUL that the conversion wrote as the last character, leaving 3 characters for "abc".
  out.pop_back();
  return out;
}

// Rules may name their program through variables ("%ProgramFiles%\...").
std::string ExpandedUtf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const DWORD size = ::ExpandEnvironmentStringsW(text, nullptr, 0);
  // When expansion fails, the text is passed on with its variables as they stand.
  if (size == 0) return Utf8(text);
  std::wstring expanded(size, L'\0');
  if (::ExpandEnvironmentStringsW(text, expanded.data(), size) == 0) return Utf8(text);
  // The size included the terminator, so going through c_str() stops at it instead of carrying it
  // along.
  return Utf8(expanded.c_str());
}

// COM for the calling thread, as long as the reader lives; a thread that already has it in
// another apartment model keeps it. The multithreaded one needs no hidden window, so a worker
// or a console program gets no window station's desktop for reading the firewall.
class ComScope {
 public:
  ComScope() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    // Each successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize on the same
    // thread, so the reader has to be destroyed on the thread that made it. RPC_E_CHANGED_MODE
    // took no reference and must not be balanced.
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// Reads one rule completely or not at all: a single failing getter gives nullopt, so no caller
// sees a rule filled with the initial values below.
std::optional<TFirewallRule> ReadRule(INetFwRule* rule) {
  Bstr name, program, ports;
  long protocol = 0, profiles = 0;
  NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_IN;
  NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  if (FAILED(rule->get_Name(name.Out())) || FAILED(rule->get_ApplicationName(program.Out())) ||
      FAILED(rule->get_Protocol(&protocol)) || FAILED(rule->get_LocalPorts(ports.Out())) ||
      FAILED(rule->get_Direction(&direction)) || FAILED(rule->get_Action(&action)) ||
      FAILED(rule->get_Enabled(&enabled)) || FAILED(rule->get_Profiles(&profiles))) {
    return {};
  }
  TFirewallRule read;
  read.name = Utf8(name.get());
  read.program = ExpandedUtf8(program.get());
  read.local_ports = Utf8(ports.get());
  // Protocol numbers without a case of their own, such as 1 for ICMP, become Other.
  read.protocol = protocol == NET_FW_IP_PROTOCOL_TCP   ? TFirewallProtocol::Tcp
                  : protocol == NET_FW_IP_PROTOCOL_UDP ? TFirewallProtocol::Udp
                  : protocol == kProtocolAny           ? TFirewallProtocol::Any
                                                       : TFirewallProtocol::Other;
  read.inbound = direction == NET_FW_RULE_DIR_IN;
  read.allow = action == NET_FW_ACTION_ALLOW;
  // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE rather than for 1.
  read.enabled = enabled != VARIANT_FALSE;
  read.profiles = static_cast<unsigned>(profiles);
  return read;
}

class SystemFirewallReader final : public IFirewall {
 public:
  SystemFirewallReader() {
    if (!com_.usable()) return;
    // On failure policy_ stays null, which each method checks before its first call.
    if (FAILED(::CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(INetFwPolicy2),
                                  reinterpret_cast<void**>(policy_.Out())))) {
      return;
    }
  }

  // The result is a bit mask, since several profiles can be active at once on different networks.
  std::optional<unsigned> ActiveProfiles() override {
    long profiles = 0;
    if (!policy_ || FAILED(policy_->get_CurrentProfileTypes(&profiles))) return {};
    return static_cast<unsigned>(profiles);
  }

  std::optional<TFirewallProfileState> ProfileState(TFirewallProfile profile) override {
    // The cast relies on TFirewallProfile having the same numeric values as NET_FW_PROFILE_TYPE2.
    const auto type = static_cast<NET_FW_PROFILE_TYPE2>(profile);
    VARIANT_BOOL enabled = VARIANT_FALSE, block_all = VARIANT_FALSE;
    NET_FW_ACTION inbound = NET_FW_ACTION_BLOCK;
    if (!policy_ || FAILED(policy_->get_FirewallEnabled(type, &enabled)) ||
        FAILED(policy_->get_BlockAllInboundTraffic(type, &block_all)) ||
        FAILED(policy_->get_DefaultInboundAction(type, &inbound))) {
      return {};
    }
    return TFirewallProfileState{enabled != VARIANT_FALSE, block_all != VARIANT_FALSE,
                                 inbound == NET_FW_ACTION_ALLOW};
  }

  std::optional<std::vector<TFirewallRule>> Rules() override {
    // Each step needs the one before it: the rule collection, its enumerator as IUnknown, then the
    // IEnumVARIANT that can be stepped through.
    ComPtr<INetFwRules> rules;
    ComPtr<IUnknown> enumerator_unknown;
    ComPtr<IEnumVARIANT> enumerator;
    if (!policy_ || FAILED(policy_->get_Rules(rules.Out())) || !rules ||
        FAILED(rules->get__NewEnum(enumerator_unknown.Out())) || !enumerator_unknown ||
        FAILED(enumerator_unknown->QueryInterface(__uuidof(IEnumVARIANT),
                                                  reinterpret_cast<void**>(enumerator.Out())))) {
      return {};
    }
    std::vector<TFirewallRule> read;
    for (;;) {
      VARIANT item;
      ::VariantInit(&item);
      ULONG fetched = 0;
      const HRESULT next = enumerator->Next(1, &item, &fetched);
      if (next == S_FALSE || fetched == 0) break;
      if (FAILED(next)) return {};
      ComPtr<INetFwRule> rule;
      HRESULT got = E_NOINTERFACE;
      if (item.vt == VT_DISPATCH && item.pdispVal != nullptr) {
        // QueryInterface takes a reference of its own, so the rule outlives the VariantClear
        // below, which drops the item's.
        got = item.pdispVal->QueryInterface(__uuidof(INetFwRule),
                                            reinterpret_cast<void**>(rule.Out()));
      }
      ::VariantClear(&item);
      if (FAILED(got)) return {};
      std::optional<TFirewallRule> one = ReadRule(rule.get());
      // One unreadable rule discards the list, because a list with a silent gap could hide the
      // rule that decides.
      if (!one) return {};
      read.push_back(std::move(*one));
    }
    return read;
  }

 private:
  ComScope com_;  // first in, last out: the policy is released before COM ends
  ComPtr<INetFwPolicy2> policy_;
};

}  // namespace

std::unique_ptr<IFirewall> SystemFirewall() {
  return std::make_unique<SystemFirewallReader>();
}

std::string ThisProgramPath() {
  // GetModuleFileNameW fills the buffer and returns its full size when the path is cut off, so
  // only a length below the size proves a complete path. The buffer doubles from 260 to 520, 1040
  // and so on.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Utf8(path.c_str());
    }
    // The last try is made with 33280 characters, the first doubling past the limit of about 32767
    // for Windows paths.
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace zelkora
