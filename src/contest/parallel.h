// Work spread over a few threads for builds and judging runs that may go side by side: a
// crew of threads that stays alive from one batch of work to the next, so that a sandbox
// one of them starts (which ends with the thread that started it) lives as long as the crew.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quvo::contest {

class Crew {
  public:
    // `threads` threads at work at once, the caller of for_each among them; at least one.
    explicit Crew(std::size_t threads);
    ~Crew();  // waits for the crew's threads to end
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Calls work(i) once for every i below `count`, on whichever thread is free, and
    // returns when all calls have returned. `work` must not throw.
    void for_each(std::size_t count, const std::function<void(std::size_t)>& work);

  private:
    void serve(const std::stop_token& stop);
    // Takes and does indices of the current batch until none is left.
    void take_turns(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable_any done_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t finished_ = 0;
    std::vector<std::jthread> threads_;
};

}  // namespace quvo::contest
