#pragma once

#include <map>
#include <string>
#include <vector>

#include "discovery/board_browse.h"
#include "discovery/dns_message.h"

namespace zelkora::discovery {

// The boards that the answers of one browse describe. A board is listed once its SRV record
// and an address of the SRV's host have come, in one message or in several; a record with a
// time to live of 0 (a goodbye) takes back what it named. Names compare regardless of case.
// Anyone on the link may answer: an address no board can have (BoardCanHave) and an SRV port
// of 0 are not taken.
class TBoardCollector {
 public:
  // `on_loopback`: the message came in on a loopback interface (ArrivedOnLoopback).
  void Add(const TDnsMessage& message, bool on_loopback = false);
  // Sorted by name, then host.
  std::vector<TBoard> Boards() const;

 private:
  struct Instance {
    std::string name;  // the instance label as it came
    bool has_service = false;
    std::uint16_t port = 0;
    TDnsName host;
    std::string board;
    bool password = false;
  };

  void AddRecord(const TDnsRecord& record, bool on_loopback, std::vector<std::string>& flushed);
  Instance* InstanceFor(const TDnsName& full_name);

  std::map<std::string, Instance> instances_;                  // by the instance name's key
  std::map<std::string, std::vector<std::string>> addresses_;  // by the host name's key
};

}  // namespace zelkora::discovery
