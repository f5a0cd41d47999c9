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
class TBoardCollector {
 public:
  void Add(const TDnsMessage& message);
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

  void AddRecord(const TDnsRecord& record, std::vector<std::string>& flushed);
  Instance* InstanceFor(const TDnsName& full_name);

  std::map<std::string, Instance> instances_;                  // by the instance name's key
  std::map<std::string, std::vector<std::string>> addresses_;  // by the host name's key
};

}  // namespace zelkora::discovery
