// The transfer loop's socket calls: once warmed up, a piece costs no heap allocation, with the
// trace attached as in a verbose run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "flash/block_socket.h"
#include "socket_test_support.h"

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace zelkora::testing {
namespace {

constexpr int kPiece = 1460;

// Plays the device: reads each piece and acknowledges it with its length.
void Acknowledge(TTCPBlockSocket& device, int pieces) {
  for (int i = 0; i < pieces; ++i) {
    if (device.RecvBufferStr(kPiece, 3000).size() != kPiece) return;
    device.SendString("1460");
  }
}

TEST(Transfer, PieceCostsNoAllocationOnceWarmedUp) {
  constexpr int kWarmUp = 3;
  constexpr int kCounted = 200;
  TcpPair pair;
  TTCPBlockSocket& esp = pair.server;
  int events = 0;
  esp.OnStatus = [&events](TBlockSocket*, THookSocketReason, std::string_view value) {
    events += static_cast<int>(value.size() > 0);
  };
  std::thread device(Acknowledge, std::ref(pair.client), kWarmUp + kCounted);
  char piece[kPiece] = {};
  int acknowledged = 0;
  std::string ack;  // the run keeps the acknowledgement's bytes in one string
  ack.reserve(64);
  auto one_piece = [&] {
    esp.SetTimeout(1000);
    esp.SendBuffer(piece, kPiece);
    // A byte at a time, as the run takes it to see words at their first byte.
    ack.clear();
    while (ack.size() < 4) {
      const std::string byte = esp.RecvBufferWithin(1, 1000);
      if (byte.empty()) break;
      ack += byte[0];
    }
    acknowledged += static_cast<int>(ack == "1460");
  };
  for (int i = 0; i < kWarmUp; ++i)
    one_piece();
  counting = true;
  for (int i = 0; i < kCounted; ++i)
    one_piece();
  counting = false;
  device.join();
  esp.OnStatus = nullptr;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(acknowledged, kWarmUp + kCounted);
  EXPECT_GE(events, 2 * (kWarmUp + kCounted));
}

}  // namespace
}  // namespace zelkora::testing
