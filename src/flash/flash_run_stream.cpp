// The flash run's streamed transfer: the pieces go one after the other as fast as the
// connection takes them, and the device's acknowledgements are read as they come.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "flash/exceptions.h"
#include "flash/flash_run.h"
#include "flash/transfer_rules.h"

namespace zelkora {
namespace {

using Clock = std::chrono::steady_clock;

// A few pieces' worth (Linux doubles it): the bar then follows what the device's side has
// taken closely, and little is in flight when the device stops.
constexpr int kSendBufferBytes = 16 * 1024;
// Longest a wait goes without a look at what the device's side has taken.
constexpr int kLookMs = 100;
// Input taken per receive; the rest stays held for the next.
constexpr int kInputSize = 256;
// The device's last count and the blanks after it, kept at most this long.
constexpr std::size_t kCountKept = 64;

int MsSince(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The device's counts as they come, run together or apart. The last one, with the blanks
// after it, begins the final word; its storage is reserved, so keeping it allocates nothing.
struct Counts {
  std::string last;
  bool after_blank = false;
  bool came = false;  // a count came since the last look

  Counts() { last.reserve(kCountKept); }

  // Takes bytes up to the first that is neither a digit nor a blank: its offset, or length
  // when there is none.
  int Take(const char* bytes, int length) {
    for (int i = 0; i < length; ++i) {
      const char c = bytes[i];
      if (IsDigit(c)) {
        if (after_blank) last.clear();  // a count of its own
        after_blank = false;
        came = true;
      } else if (IsBlank(c)) {
        after_blank = true;
      } else {
        return i;
      }
      if (last.size() == kCountKept) last.erase(0, kCountKept / 2);
      last.push_back(c);
    }
    return length;
  }
};

[[noreturn]] void SilentAbort() {
  throw EAbort();
}

}  // namespace

std::string TFlashRun::StreamImage(ImageSource& image, std::int64_t image_size,
                                   TTCPBlockSocket& sockEsp) {
  char piece[kPieceSize];
  char input[kInputSize];
  Counts counts;
  int piece_length = 0;  // the piece under way, and how much of it is out
  int piece_sent = 0;
  std::int64_t read = 0;
  std::int64_t written = 0;
  std::int64_t taken = 0;  // of the written bytes, those the device's side has acknowledged
  int shown = 0;           // the run set the bar to 0 before
  const int silent_ms = kSilentAckWaits * timings_.ack_wait;
  Clock::time_point progress_at = Clock::now();  // the device's side last took something
  Clock::time_point heard_at = progress_at;      // input came, or the last byte went out

  sockEsp.SetTimeout(timings_.socket_timeout);
  sockEsp.SetSendBufferSize(kSendBufferBytes);
  for (;;) {
    // What the device said meanwhile. Once everything is out, whatever is not a count begins
    // the final word, and a verdict that came is taken even after a cancel.
    for (;;) {
      const int n = sockEsp.ReceiveWaiting(input, kInputSize);
      if (n == 0) break;
      heard_at = Clock::now();
      const int words_at = counts.Take(input, n);
      if (words_at == n) continue;
      std::string words(input + words_at, static_cast<std::size_t>(n - words_at));
      if (written < image_size) {
        EndOnWords(sockEsp, std::move(words), silent_ms - MsSince(progress_at));
      }
      return counts.last + words;
    }
    if (sockEsp.LastErrorCode() != kSocketTimedOut) {
      // The device went away: while image bytes remain, the update did not happen.
      if (written < image_size) {
        EndBrokenTransfer(sockEsp, {}, "ERROR: " + sockEsp.LastErrorText());
      }
      return counts.last;
    }
    CheckCancel();

    bool exact = false;
    const std::int64_t now_taken = written - sockEsp.UnacknowledgedBytes(written, exact);
    if (counts.came || now_taken > taken) progress_at = Clock::now();
    counts.came = false;
    taken = std::max(taken, now_taken);
    if (const int position = ProgressValue(taken, image_size); position != shown) {
      shown = position;
      events_.Progress(position, kProgressMax);
    }

    const bool all_out = written == image_size;
    if (all_out) {
      // The device's side has it all and has said nothing for an acknowledgement wait: what
      // comes now is the final word's to judge.
      if ((taken == written || !exact) && MsSince(heard_at) >= timings_.ack_wait) {
        return counts.last;
      }
    } else {
      if (piece_sent == piece_length) {
        // Exactly the size the invitation named: a file that grew meanwhile is read no further.
        const int wanted = static_cast<int>(std::min<std::int64_t>(kPieceSize, image_size - read));
        piece_length = image.Read(piece, wanted);
        if (piece_length < wanted) {
          Log("Image file changed while it was being sent: it ended after " +
              std::to_string(read + piece_length) + " of " + std::to_string(image_size) + " bytes");
          SilentAbort();
        }
        read += piece_length;
        piece_sent = 0;
      }
      const int sent = sockEsp.SendNoWait(piece + piece_sent, piece_length - piece_sent);
      if (sockEsp.LastErrorCode() != 0 && sockEsp.LastErrorCode() != kSocketWouldBlock) {
        EndBrokenTransfer(sockEsp, {}, "ERROR: " + sockEsp.LastErrorText());
      }
      piece_sent += sent;
      written += sent;
      bytes_sent_ = written;
      if (written == image_size) heard_at = Clock::now();
      if (sent > 0) continue;
    }

    if (MsSince(progress_at) >= silent_ms) {
      EndBrokenTransfer(sockEsp, {}, SilentLine(timings_.ack_wait));
    }
    bool can_send = false;
    bool has_input = false;
    sockEsp.WaitSendOrInput(std::min(kLookMs, silent_ms - MsSince(progress_at)), !all_out, can_send,
                            has_input);
  }
}

}  // namespace zelkora
