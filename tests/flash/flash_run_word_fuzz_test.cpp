// A fake board with random acknowledgements (counts or words), final words and endings, seeded
// so that a failure can be run again: no run reports success unless the board's word was "OK"
// itself.
#include <cstring>
#include <random>
#include <sstream>

#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

using Ending = sim::SimOptions::Ending;

constexpr unsigned kSeed = 20261224;
constexpr int kRuns = 250;

struct Board {
  sim::SimOptions options;
  bool says_ok = false;  // the board's final word is "OK" on its own
  bool talks = false;    // it answers pieces with words instead of counts
};

std::string Pick(std::mt19937& random, const std::vector<std::string>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

std::string Letters(std::mt19937& random, int min, int max, const std::string& alphabet) {
  const int n = std::uniform_int_distribution<int>(min, max)(random);
  std::string text;
  for (int i = 0; i < n; ++i)
    text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
  return text;
}

// Each word is made to be good or bad, so that what it should do is known without judging it.
std::string Word(std::mt19937& random, bool good) {
  if (good) {
    return Pick(random, {"", " ", "\r\n", "\t "}) + "OK" + Pick(random, {"", "\r\n", "\n", " "});
  }
  switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:
      return Pick(random,
                  {"NOT OK", "OKAY", "BOOK", "FAIL: not OK", "ok", "O K", "KO", "OOK", "OK!"});
    case 1:  // "OK" that goes on into a longer word
      return "OK" + Letters(random, 1, 1, "AKOZ0123!:.-") + Letters(random, 0, 5, "OK \r\n1");
    case 2:  // something else first, "OK" later
      return Letters(random, 1, 1, "ABFNXZ:!") + Letters(random, 0, 4, "OK \r\n1") + "OK";
    default:
      return Letters(random, 1, 8, "ABCFNXYZ: \r\n!-");
  }
}

// Words in place of a count. Whatever of them reaches the final word, past its digits and
// white space, does not begin with "OK", so no way they are cut can make them a confirmation.
std::string AckWords(std::mt19937& random) {
  switch (std::uniform_int_distribution<int>(0, 2)(random)) {
    case 0:
      return Pick(random,
                  {"ACK", "NAK\r\n", "FAIL", "BUSY\n", "?", "\x1b[2J", "okay", "KO",
                   "ERROR[6]: Stream Read Timeout\n", "1460ERROR[2]: Flash Erase Failed\n"});
    case 1:  // digits, then something that is no digit
      return Letters(random, 1, 4, "0123456789") + Letters(random, 1, 1, "ABFNXZ:!-?") +
             Letters(random, 0, 4, "OK \r\n1");
    default:
      return Letters(random, 1, 1, "ABFNXZ:!") + Letters(random, 0, 6, "OK \r\n1");
  }
}

Board RandomBoard(std::mt19937& random) {
  Board board;
  sim::SimOptions& o = board.options;
  o.zero_delay = true;
  o.once = true;
  o.ack_every = std::uniform_int_distribution<int>(1, 2)(random);
  // Counts of their own length, which the run takes four bytes at a time.
  const int acks = std::uniform_int_distribution<int>(0, 14)(random);
  if (acks < 5) {
    o.ack_text = Letters(random, 1, 5, "0123456789");
  } else if (acks < 8) {
    o.ack_text = AckWords(random);
    board.talks = true;
  }
  const int ending = std::uniform_int_distribution<int>(0, 9)(random);
  o.ending = ending == 0 ? Ending::Silent : ending == 1 ? Ending::Reset : Ending::Verdict;
  const bool good = std::uniform_int_distribution<int>(0, 1)(random) == 0;
  o.final_text = Word(random, good);
  board.says_ok = good && o.ending == Ending::Verdict && !board.talks;
  return board;
}

std::string Escaped(const std::string& text) {
  std::ostringstream out;
  for (const char c : text) {
    if (c == '\r') {
      out << "\\r";
    } else if (c == '\n') {
      out << "\\n";
    } else {
      out << c;
    }
  }
  return out.str();
}

bool StartsWith(const std::string& line, const char* head) {
  return line.size() >= 13 && line.compare(13, std::strlen(head), head) == 0;
}

TEST_F(FlashRunTest, NoSuccessWithoutTheWordOK) {
  TFlashTimings timings = FastTimings();
  timings.final_wait = 1000;
  std::mt19937 random(kSeed);
  int confirmed = 0;
  int talked = 0;
  for (int run = 0; run < kRuns; ++run) {
    const Board board = RandomBoard(random);
    // A count that is owed, or late, costs little; words get their pause within the ten waits.
    timings.ack_wait = board.talks ? 30 : 15;
    StartDevice(board.options);
    Image(std::uniform_int_distribution<std::size_t>(1, 3 * 1460)(random));
    events_.lines.clear();
    const TFlashResult outcome = Run(timings);
    const std::string last = events_.lines.empty() ? "" : events_.lines.back();
    ASSERT_EQ(outcome == TFlashResult::Updated, board.says_ok)
        << "run " << run << " (seed " << kSeed << "): word \"" << Escaped(board.options.final_text)
        << "\", ack text \"" << Escaped(board.options.ack_text) << "\", every "
        << board.options.ack_every << "; last line: " << last;
    if (board.talks) {
      ++talked;
      EXPECT_TRUE(StartsWith(last, "Update not confirmed by the device") ||
                  StartsWith(last, "Update failed: ERROR[") ||
                  StartsWith(last, "The device stopped taking data"))
          << "run " << run << ": ack text \"" << Escaped(board.options.ack_text)
          << "\"; last line: " << last;
    }
    if (outcome == TFlashResult::Updated) ++confirmed;
  }
  EXPECT_GT(confirmed, kRuns / 4) << "the good words were tried too";
  EXPECT_GT(talked, kRuns / 10) << "boards that talk were tried too";
}

}  // namespace
}  // namespace zelkora::testing
