// The flash run's data connection: the image piece by piece, and the device's verdict on it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "flash/device_text.h"
#include "flash/exceptions.h"
#include "flash/flash_run.h"
#include "flash/transfer_rules.h"
#include "flash/trim.h"

namespace zelkora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kAckSize = 4;
constexpr std::size_t kFinalSize = 32;
// Bytes that end in "OK", and words in place of an acknowledgement, are judged when nothing
// more comes for this long.
constexpr int kWordPauseMs = 200;
// Words in place of an acknowledgement that run this long without a line end are judged as
// they are: past this their line shows cut anyway.
constexpr std::size_t kWordsKept = 2048;
// Bounds what is read after a broken transfer from a device that keeps talking.
constexpr int kLastWordsPackets = 16;

// The device's error line: from "ERROR" to its line break.
std::string ErrorLine(std::string_view words, std::size_t error_at) {
  std::string_view line = words.substr(error_at);
  const std::size_t end = line.find('\n');
  if (end != std::string_view::npos) line = line.substr(0, end);
  return DeviceText(Trim(line));
}

// An error line is complete at its line break.
bool ErrorLineComplete(std::string_view word) {
  const std::size_t error_at = word.find("ERROR");
  return error_at != std::string_view::npos && word.find('\n', error_at) != std::string_view::npos;
}

// "OK" followed by white space or a line end ends the word: what it is can be told now.
bool JudgedAtBlank(std::string_view word) {
  for (std::size_t at = word.find("OK"); at != std::string_view::npos;
       at = word.find("OK", at + 1)) {
    if (at + 2 < word.size() && IsBlank(word[at + 2])) return true;
  }
  return false;
}

// The device confirmed: after the acknowledgement digits at the start and any white space,
// "OK" on its own. A word that merely holds "OK" ("NOT OK", "OKAY", "BOOK") is no confirmation.
bool ConfirmingWord(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && IsDigit(word[i]))
    ++i;
  while (i < word.size() && IsBlank(word[i]))
    ++i;
  const std::string_view rest = word.substr(i);
  return rest.substr(0, 2) == "OK" && (rest.size() == 2 || IsBlank(rest[2]));
}

// What a device said besides its byte counts.
std::string Said(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9')
    ++i;
  return DeviceText(Trim(word.substr(i)));
}

int MsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

int MsSince(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// What came in answer to a piece: nothing (or only white space), a count, or words.
enum class Answer { Silent, Count, Words };

// Up to four bytes within total_ms, taken one at a time so that words are seen at their first
// byte; input held from an earlier receive serves the next byte without another receive, as
// it would serve the whole count. Without stop_at_words it takes whatever comes.
Answer ReadAnswer(TTCPBlockSocket& sock, int total_ms, bool stop_at_words, std::string& ack) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(total_ms);
  ack.clear();
  Answer answer = Answer::Silent;
  int wait = total_ms;
  while (ack.size() < kAckSize) {
    const std::string byte = sock.RecvBufferWithin(1, wait);
    if (byte.empty()) break;
    ack += byte[0];
    if (IsDigit(byte[0])) {
      answer = Answer::Count;
    } else if (!IsBlank(byte[0]) && stop_at_words) {
      return Answer::Words;
    }
    wait = MsUntil(deadline);
  }
  return answer;
}

[[noreturn]] void SilentAbort() {
  throw EAbort();
}

}  // namespace

std::string TFlashRun::SendImage(ImageSource& image, std::int64_t image_size,
                                 TTCPBlockSocket& sockEsp) {
  char piece[kPieceSize];
  std::string ack;
  ack.reserve(64);
  std::int64_t total = 0;
  int silent_waits = 0;
  std::int32_t lost_code = 0;
  std::string lost_text;

  // Exactly the size the invitation named: a file that grew meanwhile is read no further.
  while (total < image_size) {
    const int wanted = static_cast<int>(std::min<std::int64_t>(kPieceSize, image_size - total));
    const int piece_length = image.Read(piece, wanted);
    if (piece_length < wanted) {
      Log("Image file changed while it was being sent: it ended after " +
          std::to_string(total + piece_length) + " of " + std::to_string(image_size) + " bytes");
      SilentAbort();
    }
    // The device went away while image bytes remain: the update did not happen.
    if (lost_code != 0) EndBrokenTransfer(sockEsp, {}, "ERROR: " + lost_text);

    total += piece_length;
    sockEsp.SetTimeout(timings_.socket_timeout);
    sockEsp.SendBuffer(piece, piece_length);
    if (sockEsp.LastErrorCode() != 0) {
      EndBrokenTransfer(sockEsp, {}, "ERROR: " + sockEsp.LastErrorText());
    }
    bytes_sent_ = total;
    events_.Progress(ProgressValue(total, image_size), kProgressMax);

    // What answers the last piece, digits or not, begins the final word.
    const bool last = total == image_size;
    const auto waited_from = Clock::now();
    const Answer answer = ReadAnswer(sockEsp, timings_.ack_wait, !last, ack);
    // A last acknowledgement that came may carry the verdict: the final word decides then.
    if (!last || ack.empty()) CheckCancel();
    const std::int32_t code = sockEsp.LastErrorCode();
    if (code != 0 && code != kSocketTimedOut) {
      lost_code = code;
      lost_text = sockEsp.LastErrorText();
    }
    if (answer == Answer::Words) {
      // The wait that brought them and those still to come count as silent ones.
      const int left = (kSilentAckWaits - silent_waits) * timings_.ack_wait - MsSince(waited_from);
      EndOnWords(sockEsp, ack.substr(ack.size() - 1), left);
    }
    const bool answered = answer == Answer::Count || (last && !ack.empty());
    silent_waits = answered || lost_code != 0 ? 0 : silent_waits + 1;
    if (silent_waits == kSilentAckWaits) {
      EndBrokenTransfer(sockEsp, {}, SilentLine(timings_.ack_wait));
    }
  }
  return ack;
}

void TFlashRun::EndOnWords(TTCPBlockSocket& sockEsp, std::string words, int left_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(left_ms);
  bool out_of_time = false;
  std::size_t error_at = words.find("ERROR");
  while (words.find('\n', error_at == std::string::npos ? 0 : error_at) == std::string::npos &&
         words.size() < kWordsKept) {
    CheckCancel();
    // An error line is awaited to its line end; other words only while more keeps coming.
    const int left = MsUntil(deadline);
    const int wait = error_at == std::string::npos ? std::min(left, kWordPauseMs) : left;
    if (wait <= 0) {
      out_of_time = true;
      break;
    }
    const std::string packet =
        error_at == std::string::npos ? sockEsp.LookForPacket(wait) : sockEsp.RecvPacket(wait);
    if (packet.empty()) {  // a pause, the connection's end, or the time is up
      CheckCancel();
      out_of_time = sockEsp.LastErrorCode() == kSocketTimedOut && MsUntil(deadline) <= 0;
      break;
    }
    words += packet;
    error_at = words.find("ERROR");
  }
  if (error_at != std::string::npos) DeviceRefused(ErrorLine(words, error_at));
  // A device that talks on without a line end has acknowledged nothing all that time.
  if (out_of_time) EndBrokenTransfer(sockEsp, std::move(words), SilentLine(timings_.ack_wait));
  const std::string_view line = std::string_view(words).substr(0, words.find('\n'));
  Log("Update not confirmed by the device: " + DeviceText(Trim(line)));
  SilentAbort();
}

void TFlashRun::EndBrokenTransfer(TTCPBlockSocket& sockEsp, std::string heard,
                                  const std::string& otherwise) {
  // What the device sent before it went: held input first, then what is still waiting.
  for (int i = 0; i < kLastWordsPackets; ++i) {
    const std::string packet = sockEsp.RecvPacket(0);
    if (packet.empty()) break;
    heard += packet;
  }
  const std::size_t error_at = heard.find("ERROR");
  if (error_at != std::string::npos) DeviceRefused(ErrorLine(heard, error_at));
  Log(otherwise);
  SilentAbort();
}

void TFlashRun::ConfirmUpdate(TTCPBlockSocket& sockEsp, std::string word) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timings_.final_wait);
  // The final word begins with what came with the last acknowledgement; the "*:" line shows
  // the first 32 bytes after it.
  const std::size_t after_ack = word.size();
  bool shown = false;
  std::string ended;  // how the connection ended, when it did
  // A verdict that has come is taken, even when a cancel came meanwhile: the device has it.
  while (!ErrorLineComplete(word) && !JudgedAtBlank(word)) {
    CheckCancel();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    int wait = left > 0 ? static_cast<int>(left) : 0;
    // "OK" may still become "OKAY": what follows decides, or a short silence, which is no
    // failure and so no error in the trace.
    const bool look = word.ends_with("OK");
    if (look && wait > kWordPauseMs) wait = kWordPauseMs;
    const std::string packet = look ? sockEsp.LookForPacket(wait) : sockEsp.RecvPacket(wait);
    if (packet.empty()) {  // closed, reset, or the time is up
      CheckCancel();
      if (sockEsp.LastErrorCode() == kSocketConnectionEnded) {
        ended = sockEsp.PeerReset() ? "connection reset" : "connection closed";
      }
      break;
    }
    word += packet;
    if (!shown && word.size() - after_ack >= kFinalSize) {
      shown = true;
      const std::string first = Trim(std::string_view(word).substr(after_ack, kFinalSize));
      if (!first.empty()) Log("*:" + DeviceText(first));
    }
  }

  const std::size_t error_at = word.find("ERROR");
  if (error_at != std::string::npos) {
    DeviceRefused(ErrorLine(word, error_at));
  }
  if (!ConfirmingWord(word)) {
    const std::string said = Said(word);
    std::string line = "Update not confirmed by the device";
    if (!said.empty()) {
      line += ": " + said;
    } else if (!ended.empty()) {
      line += " (" + ended + ")";
    }
    Log(line);
    SilentAbort();
  }
}

}  // namespace zelkora
