#pragma once

#include <cstddef>
#include <cstdint>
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
// of 0 are not taken, and what still waits for its other records is held apart from the
// listed boards, in bounded sets whose oldest entries go first, so that a flood of parts
// neither grows without end nor keeps a whole board out.
class TBoardCollector {
 public:
  static constexpr std::size_t kMaxBoards = 256;         // listed, each complete
  static constexpr std::size_t kMaxWaiting = 256;        // instances not listed
  static constexpr std::size_t kMaxWaitingHosts = 1024;  // host names no listed board uses

  // `on_loopback`: the message came in on a loopback interface (ArrivedOnLoopback).
  void Add(const TDnsMessage& message, bool on_loopback = false);
  // Sorted by name, then host.
  std::vector<TBoard> Boards() const;

  std::size_t Waiting() const { return waiting_.size(); }
  std::size_t WaitingHosts() const { return waiting_hosts_.size(); }

 private:
  struct Instance {
    std::string key;   // the instance name's key
    std::string name;  // the instance label as it came
    bool has_service = false;
    std::uint16_t port = 0;
    TDnsName host;
    std::string host_key;
    std::string board;
    bool password = false;
    std::uint64_t age = 0;  // order of arrival
    bool listed = false;
  };
  struct Host {
    std::vector<std::string> addresses;
    std::uint64_t age = 0;
    std::size_t listed_boards = 0;  // listed instances whose SRV names it
  };

  void AddRecord(const TDnsRecord& record, bool on_loopback, std::vector<std::string>& flushed);
  void AddAddress(const TDnsRecord& record, bool on_loopback, std::vector<std::string>& flushed);
  Instance& InstanceFor(const TDnsName& full_name);
  void Remove(const std::string& key);
  bool Complete(const Instance& instance) const;
  void List(Instance& instance);
  void Unlist(Instance& instance);
  // Lists waiting boards that are complete, oldest first, while there is room; with a host
  // key, only those on that host.
  void FillPlaces(const std::string* host_key = nullptr);
  void DropOldest();

  std::map<std::string, Instance> instances_;           // by key
  std::map<std::string, Host> hosts_;                   // by the host name's key
  std::map<std::uint64_t, std::string> waiting_;        // instances not listed, by age
  std::map<std::uint64_t, std::string> waiting_hosts_;  // hosts with no listed board, by age
  std::size_t listed_ = 0;
  std::uint64_t next_age_ = 0;
};

}  // namespace zelkora::discovery
