#pragma once

// The multicast DNS records of the simulated device, the same as a board's: its update
// service "_arduino._tcp" and its ".local" host name.

#include <string>

#include "discovery/dns_message.h"

namespace zelkora::sim {

struct BoardIdentity {
  std::string name;  // the host label: "<name>.local", "<name>._arduino._tcp.local"
  discovery::TIpv4 address{};
  int port = 8266;
  bool password = false;
  std::string board = "generic";
};

// PTR, SRV, TXT and A, as a board answers a query for its service and announces itself.
discovery::TDnsMessage ServiceAnswer(const BoardIdentity& identity);
// The A record and the reverse PTR, which follow the service's answer or answer an A query.
discovery::TDnsMessage AddressAnswer(const BoardIdentity& identity);

enum class Asked { Nothing, Service, Address };
// What a query asks of this board: its service (PTR of the service, or SRV, TXT, ANY of its
// instance), its address (A or ANY of its host name), or nothing of it.
Asked WhatIsAsked(const discovery::TDnsMessage& query, const BoardIdentity& identity);

}  // namespace zelkora::sim
