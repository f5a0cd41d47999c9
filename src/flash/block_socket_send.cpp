// Sending: a stream in chunks, a datagram in one piece.

#include <algorithm>

#include "flash/block_socket_impl.h"

namespace zelkora {

int TBlockSocket::SendBuffer(const void* buffer, int length) {
  Impl& impl = *impl_;
  impl.ClearError();
  const char* bytes = static_cast<const char*>(buffer);
  if (length < 0) length = 0;

  if (!impl.IsStream()) {
    int sent = -1;
    if (!impl.HasSocket()) {
      impl.SetError(kErrorNoSocket);
    } else if (!impl.has_destination) {
      impl.SetError(impl.destination_error != 0 ? impl.destination_error : kErrorNoDestination);
    } else {
      impl.SetError(net::Send(handle_, bytes, length, sent));
    }
    // The event reports -1 for a failed datagram, which tells it from an empty one sent with count
    // 0; the caller gets 0 either way.
    if (last_error_code_ != 0) sent = -1;
    impl.ErrorCheck();
    DoStatus(THookSocketReason::HR_WriteCount, impl.Count(sent));
    return sent < 0 ? 0 : sent;
  }

  int total = 0;
  // An empty stream send needs no socket: the loop is skipped and the result is 0.
  if (!impl.HasSocket() && length > 0) impl.SetError(kErrorNoSocket);
  while (last_error_code_ == 0 && total < length) {
    // If each call takes its whole chunk, 150000 bytes go as 65536, 65536 and 18928; after a short
    // send the next chunk starts at the first unsent byte.
    const int chunk = std::min(length - total, kMaxChunk);
    int sent = 0;
    impl.SetError(net::Send(handle_, bytes + total, chunk, sent));
    if (last_error_code_ != 0) break;
    if (sent <= 0) {
      impl.SetError(kSocketConnectionEnded);  // a blocking send that moves nothing cannot go on
      break;
    }
    DoStatus(THookSocketReason::HR_WriteCount, impl.Count(sent));
    total += sent;
  }
  // Bytes sent before a failure still count, so a total below length means the loop stopped on an
  // error.
  impl.ErrorCheck();
  return total;
}

void TBlockSocket::SendString(std::string_view text) {
  SendBuffer(text.data(), static_cast<int>(text.size()));
}

}  // namespace zelkora
