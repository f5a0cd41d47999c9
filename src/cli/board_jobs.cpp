#include "cli/board_jobs.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zelkora::cli {

void RunJobs(std::size_t count, int jobs, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++)
      job(i);
  };
  const std::size_t wanted = std::min(count, static_cast<std::size_t>(std::max(jobs, 1)));
  std::vector<std::thread> workers;
  try {
    workers.reserve(wanted);
    for (std::size_t j = 1; j < wanted; ++j)
      workers.emplace_back(work);
  } catch (...) {
    // No memory or no thread for another worker: the ones running share its part.
  }
  work();
  for (std::thread& w : workers)
    w.join();
}

}  // namespace zelkora::cli
