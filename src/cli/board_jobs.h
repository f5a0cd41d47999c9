#pragma once

#include <cstddef>
#include <functional>

namespace zelkora::cli {

// Calls job(0) to job(count - 1), at most `jobs` at a time, on threads of their own and on the
// calling thread; returns once every call has. A job must not throw. When the system gives
// fewer threads, those it gave and the calling thread do the work.
void RunJobs(std::size_t count, int jobs, const std::function<void(std::size_t)>& job);

}  // namespace zelkora::cli
