// The device's data connection is held to a board's receive window, so that a sender that does
// not wait for acknowledgements is held back on loopback as a board holds it.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "device_fixture.h"

namespace zelkora::testing {
namespace {

// Writes pieces without waiting until the connection takes nothing for a while; gives the
// bytes it took.
std::size_t SendUntilHeld(int fd, const std::string& image) {
  std::size_t sent = 0;
  while (sent < image.size()) {
    const std::size_t piece = std::min<std::size_t>(kPiece, image.size() - sent);
    const ssize_t n = ::send(fd, image.data() + sent, piece, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 500) <= 0) break;
  }
  return sent;
}

TEST_F(DeviceTest, ASenderThatDoesNotWaitIsHeldWithinABoardsWindow) {
  sim::SimOptions o = Fast();
  o.erase_ms = 60 * 1000;  // takes its first read, then erases for longer than the test
  StartDevice(o);
  const std::string image = ImageBytes(256 * 1024);
  Open(image);
  const int fd = static_cast<int>(tool_.Data().Handle());
  const int send_buffer = 4096;  // the sender's own share of the bytes under way stays small
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer), 0);
  ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);

  const std::size_t ahead = SendUntilHeld(fd, image);
  RecordProperty("bytes_taken", static_cast<int>(ahead));
  // One read of the device, its window, and the sender's buffer; the system's default window
  // alone would take 128 KiB.
  EXPECT_GT(ahead, 0u);
  EXPECT_LT(ahead, 48u * 1024) << "the device's window is not a board's";
}

}  // namespace
}  // namespace zelkora::testing
