// The built program ota-device-sim, run as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

#include "sim/device_sim.h"
#include "sim/sim_options.h"
#include "support/temp_dir.h"
#include "tool_side.h"
#include "zelkora_version.h"

#ifndef ZF_SIM_PROGRAM
#error "ZF_SIM_PROGRAM must name the built ota-device-sim"
#endif

namespace zelkora::testing {
namespace {

#ifdef _WIN32
// The Windows C library has these two functions only under names with an underscore.
#define popen _popen
#define pclose _pclose
#endif

// An exit code of -1 stands for a program that did not end by itself, as in ExitCode.
struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  // Binary mode keeps each byte as it is, which the comparisons of images rely on.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the program wrote, with Windows' line ends read back as '\n'.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// On POSIX, system and pclose return a packed wait status, not the exit code: on Linux an exit
// with 2 arrives as 512. The code inside is valid only after a normal exit, so any other end gives
// -1.
int ExitCode(int status) {
#ifdef _WIN32
  return status;
#else
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Only the program's path is quoted here; a caller has to quote paths inside `args` itself.
std::string Command(const std::string& args) {
  return std::string("\"") + ZF_SIM_PROGRAM + "\" " + args;
}

// The Windows shell drops the first and the last quote of a command: one more pair keeps it.
std::string ForShell(const std::string& command) {
#ifdef _WIN32
  return "\"" + command + "\"";
#else
  return command;
#endif
}

// Blocks until the program ends, so it suits only options that make it exit. Each stream goes to a
// file of its own, which keeps the two apart, and both are read back while `dir` is still in
// scope.
Result RunProgram(const std::string& args) {
  TempDir dir;
  const std::string out = dir.PathOf("out.txt");
  const std::string err = dir.PathOf("err.txt");
  Result r;
  r.exit_code = ExitCode(
      std::system(ForShell(Command(args) + " >\"" + out + "\" 2>\"" + err + "\"").c_str()));
  r.out = ReadText(out);
  r.err = ReadText(err);
  return r;
}

// The program's output line by line while it runs.
class Running {
 public:
  // The pipe carries standard output only. A failed popen leaves it null, so Started() has to be
  // checked before a line is read.
  explicit Running(const std::string& command) : pipe_(popen(ForShell(command).c_str(), "r")) {}
  ~Running() {
    // Reached with an open pipe when a test returns before Close(). pclose waits for the command
    // to end.
    if (pipe_) pclose(pipe_);
  }
  bool Started() const { return pipe_ != nullptr; }

  // The next line without its end; false at the end of the output.
  bool Line(std::string* line) {
    // fgets stops after 1023 characters, so a longer line comes back in parts, each as a line of
    // its own.
    char buffer[1024];
    if (!std::fgets(buffer, sizeof buffer, pipe_)) return false;
    *line = buffer;
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r'))
      line->pop_back();
    lines_.push_back(*line);
    return true;
  }
  // Reads up to the line that starts with `prefix`; false when the output ends first.
  bool Until(const std::string& prefix, std::string* line) {
    // Lines on the way to the match are used up, so a test has to ask for them in the order in
    // which the program prints them.
    while (Line(line))
      if (line->rfind(prefix, 0) == 0) return true;
    return false;
  }
  int Close() {
    const int status = pclose(pipe_);
    // Keeps the destructor from closing the pipe a second time.
    pipe_ = nullptr;
    return ExitCode(status);
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  FILE* pipe_;
  std::vector<std::string> lines_;
};

int PortOfListeningLine(const std::string& line) {
  return std::atoi(line.substr(line.rfind(':') + 1).c_str());
}

TEST(Program, HelpListsEveryOption) {
  const Result r = RunProgram("--help");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, sim::SimUsage());
  EXPECT_EQ(r.err, "");
}

TEST(Program, VersionNamesTheProgram) {
  const Result r = RunProgram("--version");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string("ota-device-sim ") + kVersion + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(Program, WritesTheSameTestImageEachTimeAndTheDeviceTakesIt) {
  TempDir dir;
  const std::string first = dir.PathOf("first.bin");
  const std::string second = dir.PathOf("second.bin");
  ASSERT_EQ(RunProgram("--write-image \"" + first + "\" 5000").exit_code, 0);
  ASSERT_EQ(RunProgram("--write-image \"" + second + "\" 5000").exit_code, 0);
  const std::string image = ReadFile(first);
  ASSERT_EQ(image.size(), 5000u);
  EXPECT_EQ(ReadFile(second), image);
  // Looks at the upper four bits of the fourth byte: 0x0F gives 0, 0x40 gives 4. The cast keeps a
  // byte from 0x80 up from turning negative before the shift.
  EXPECT_EQ(static_cast<unsigned char>(image[3]) >> 4, 0) << "flash size that every board has";

  sim::SimOptions o;
  // The system picks the port, so runs side by side do not collide; UdpPort() tells which one it
  // was.
  o.udp_port = 0;
  o.zero_delay = true;
  sim::DeviceSim device(o);
  device.Start();
  ToolSide tool;
  tool.Send(device.UdpPort(), tool.InvitationFor(image));
  ASSERT_EQ(tool.Reply(3000).value_or(Datagram{}).text, "OK");
  ASSERT_TRUE(tool.Accept(3000));
  tool.SendData(image);
  // The counts before "OK" depend on how the data was split on its way, so only the end is
  // compared.
  EXPECT_TRUE(tool.ReadToEnd().bytes.ends_with("OK"));
  // Has to come first: at(0) throws while no session is recorded.
  ASSERT_TRUE(device.WaitSessions(1, 3000));
  EXPECT_EQ(device.Sessions().at(0).verdict, "OK");
}

TEST(Program, TestImageThatCannotBeWrittenIsOneLineAndExitOne) {
  TempDir dir;
  const Result r = RunProgram("--write-image \"" + dir.PathOf("no/such/folder.bin") + "\" 10");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // The first line end is also the last character, so there is exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

struct BadCase {
  const char* name;
  std::string args;
  std::string names;  // what the one line must mention
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramBadOption : public ::testing::TestWithParam<BadCase> {};

// Exit code 2 is for a command line that cannot be understood; the tests for a failure while
// running expect 1.
TEST_P(ProgramBadOption, OneLineOnStandardErrorAndExitTwo) {
  const BadCase& c = GetParam();
  const Result r = RunProgram(c.args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  // An empty text would pass the line check below: find gives npos, and size() - 1 wraps to the
  // same value.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "exactly one line: " << r.err;
  EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Options, ProgramBadOption,
                         ::testing::Values(BadCase{"Unknown", "--bogus", "--bogus"},
                                           BadCase{"BadNumber", "--port eighty", "eighty"},
                                           BadCase{"MissingValue", "--save-to", "--save-to"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Program, PortInUseIsOneLineAndExitOne) {
  net::Address local;
  ASSERT_TRUE(net::MakeAddress("127.0.0.1", 0, &local));
  std::string error;
  // Held until the test returns, so the port is still taken while the program tries to bind it.
  net::Socket taken = net::UdpBind(local, &error);
  ASSERT_TRUE(taken.Valid()) << error;
  net::Address bound;
  net::LocalAddress(taken, &bound);
  const std::string port = std::to_string(net::AddressPort(bound));

  const Result r = RunProgram("--port " + port);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("127.0.0.1:" + port), std::string::npos) << r.err;
}

TEST(Program, ServesOneSessionAndPrintsEachEvent) {
  TempDir dir;
  const std::string saved = dir.PathOf("image.bin");
  Running program(Command("--port 0 --once --zero-delay --save-to \"" + saved + "\""));
  ASSERT_TRUE(program.Started());
  std::string line;
  ASSERT_TRUE(program.Until("listening for invitations on 127.0.0.1:", &line));

  ToolSide tool;
  const std::string image = ImageBytes(1460 + 296);
  tool.Send(PortOfListeningLine(line), tool.InvitationFor(image));
  ASSERT_EQ(tool.Reply(3000).value_or(Datagram{}).text, "OK");
  ASSERT_TRUE(tool.Accept(3000));
  // Sent in two steps with a wait between them, so the device's counts stay apart: "1460" for the
  // first, then "296" with the final "OK". Sent together, one count could cover both.
  tool.SendData(image.substr(0, 1460));
  EXPECT_EQ(tool.NextBytes(3000), "1460");
  tool.SendData(image.substr(1460));
  EXPECT_EQ(tool.ReadToEnd().bytes, "296OK");

  EXPECT_TRUE(program.Until("verdict: OK", &line));
  EXPECT_TRUE(program.Until("stopped serving", &line));
  EXPECT_EQ(program.Close(), 0) << "--once ends the program after its session";
  // Read only after Close() has waited for the program's end, when the file is complete.
  EXPECT_EQ(ReadFile(saved), image);
}

#ifndef _WIN32
class ProgramSignal : public ::testing::TestWithParam<int> {};

// A shell without job control starts background commands with SIGINT ignored, so the Interrupt
// case passes only if the program sets a handler of its own.
TEST_P(ProgramSignal, EndsTheProgramCleanly) {
  // The shell tells the program's process id and, at the end, its exit code.
  Running program("sh -c '" + Command("--port 0") + " & echo pid=$!; wait $!; echo rc=$?'");
  ASSERT_TRUE(program.Started());
  std::string line;
  int pid = 0;
  bool listening = false;
  // The shell and the program write to the same pipe independently, so the two lines can come in
  // either order.
  while ((pid == 0 || !listening) && program.Line(&line)) {
    if (line.rfind("pid=", 0) == 0) pid = std::atoi(line.c_str() + 4);
    if (line.rfind("listening for invitations", 0) == 0) listening = true;
  }
  if (pid > 0 && !listening) ::kill(pid, SIGKILL);  // else the pipe's close would wait for it
  ASSERT_TRUE(pid > 0 && listening);

  ASSERT_EQ(::kill(pid, GetParam()), 0);

  EXPECT_TRUE(program.Until("rc=", &line));
  // A program killed by the signal would show as 128 plus its number, such as 130 for SIGINT.
  EXPECT_EQ(line, "rc=0");
  program.Close();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });
#endif

}  // namespace
}  // namespace zelkora::testing
