#pragma once

// A program of the build started as a user starts it on Windows: its arguments through the
// wide command line, standard input on NUL, both outputs on pipes.

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace zelkora::testing {

// The path of a built program as the build names it, made one that Windows can start: under
// Wine the build's paths are the host's.
std::string ProgramPath(const std::string& built);

class ChildProgram {
 public:
  // argv[0] is the program; every argument is UTF-8.
  explicit ChildProgram(const std::vector<std::string>& argv);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool Started() const { return process_ != nullptr; }
  // The next line of standard output without its end; false when the output ended.
  bool ReadLine(std::string* line);
  // Waits for the end (the limit only guards against a hang: the program is then stopped and
  // -1 returned) and collects the rest of both outputs.
  int Finish(int limit_ms);

  const std::string& Out() const { return out_; }  // everything standard output gave
  const std::string& Err() const { return err_; }

 private:
  bool ReadMore();

  HANDLE process_ = nullptr;
  HANDLE out_pipe_ = nullptr;
  HANDLE err_pipe_ = nullptr;
  std::thread err_reader_;
  std::string out_;
  std::size_t line_start_ = 0;
  std::string err_;
};

}  // namespace zelkora::testing
