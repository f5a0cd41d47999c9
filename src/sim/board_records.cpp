/*
 * Builds the simulated board's multicast DNS messages and decides which of them a query calls for.
 * WhatIsAsked matches the questions against the same three names the records are built from, so
 * questions and answers cannot drift apart. The caller picks ServiceAnswer or AddressAnswer by its
 * result.
 */
#include "sim/board_records.h"

#include "discovery/dns_name.h"

namespace zelkora::sim {
namespace {

using namespace discovery;

// Lifetimes in seconds: 75 minutes for the service's PTR and TXT, 2 minutes for records that
// depend on the host's name or address.
constexpr std::uint32_t kServiceTtl = 4500;
constexpr std::uint32_t kHostTtl = 120;

TDnsName Service() {
  return {"_arduino", "_tcp", "local"};
}
TDnsName Instance(const BoardIdentity& identity) {
  return {identity.name, "_arduino", "_tcp", "local"};
}
TDnsName Host(const BoardIdentity& identity) {
  return {identity.name, "local"};
}

TDnsRecord Record(TDnsName name, std::uint16_t type, std::uint32_t ttl, bool flush) {
  TDnsRecord record;
  record.name = std::move(name);
  record.type = type;
  // In an answer the top class bit is the cache-flush mark of multicast DNS: receivers replace
  // what they hold for that name and type.
  record.rclass = flush ? kClassIn | kClassTopBit : kClassIn;
  record.ttl = ttl;
  return record;
}

TDnsRecord AddressRecord(const BoardIdentity& identity) {
  TDnsRecord a = Record(Host(identity), kTypeA, kHostTtl, true);
  a.address = identity.address;
  return a;
}

TDnsMessage Response() {
  TDnsMessage message;
  message.flags = kFlagResponse | kFlagAuthoritative;
  return message;
}

}  // namespace

TDnsMessage ServiceAnswer(const BoardIdentity& identity) {
  TDnsMessage message = Response();
  // No flush here: other boards answer for the same service name, and a flush would drop their
  // entries from the receivers' caches.
  TDnsRecord ptr = Record(Service(), kTypePtr, kServiceTtl, false);
  ptr.target = Instance(identity);
  TDnsRecord srv = Record(Instance(identity), kTypeSrv, kHostTtl, true);
  srv.port = static_cast<std::uint16_t>(identity.port);
  srv.target = Host(identity);
  TDnsRecord txt = Record(Instance(identity), kTypeTxt, kServiceTtl, true);
  txt.texts = {identity.password ? "auth_upload=yes" : "auth_upload=no", "board=" + identity.board,
               "ssh_upload=no", "tcp_check=no"};
  message.answers = {ptr, srv, txt, AddressRecord(identity)};
  return message;
}

TDnsMessage AddressAnswer(const BoardIdentity& identity) {
  TDnsMessage message = Response();
  const TIpv4& a = identity.address;
  TDnsRecord reverse = Record({std::to_string(a[3]), std::to_string(a[2]), std::to_string(a[1]),
                               std::to_string(a[0]), "in-addr", "arpa"},
                              kTypePtr, kHostTtl, true);
  reverse.target = Host(identity);
  message.answers = {AddressRecord(identity), reverse};
  return message;
}

Asked WhatIsAsked(const TDnsMessage& query, const BoardIdentity& identity) {
  // Other boards' answers arrive on the same multicast group and must not be answered in turn.
  if (query.IsResponse()) return Asked::Nothing;
  Asked asked = Asked::Nothing;
  for (const TDnsQuestion& q : query.questions) {
    const bool any = q.type == kTypeAny;
    if ((SameDnsName(q.name, Service()) && (q.type == kTypePtr || any)) ||
        (SameDnsName(q.name, Instance(identity)) &&
         (q.type == kTypeSrv || q.type == kTypeTxt || any))) {
      // The service wins at once, since its answer already carries the A record.
      return Asked::Service;
    }
    // The loop goes on, because a later question may still ask for the service.
    if (SameDnsName(q.name, Host(identity)) && (q.type == kTypeA || any)) asked = Asked::Address;
  }
  return asked;
}

}  // namespace zelkora::sim
