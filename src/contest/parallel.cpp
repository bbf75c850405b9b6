/*
 * Runs batches of indexed calls on helper threads plus the calling thread. for_each publishes a
 * batch under the mutex, wakes the helpers and takes indices itself; the mutex is let go around
 * each call of the work.
 */
#include "contest/parallel.h"

#include <algorithm>

namespace quvo::contest {

Crew::Crew(std::size_t threads) {
    // The caller counts as one thread, so Crew(4) starts three helpers and Crew(1) none.
    const std::size_t helpers = std::max<std::size_t>(threads, 1) - 1;
    threads_.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        threads_.emplace_back([this](const std::stop_token& stop) { serve(stop); });
    }
}

Crew::~Crew() {
    for (std::jthread& thread : threads_) {
        thread.request_stop();
    }
    wake_.notify_all();
}

void Crew::for_each(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::unique_lock lock(mutex_);
    work_ = &work;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    wake_.notify_all();
    take_turns(lock);
    // Indices may all be handed out while calls still run, so the wait counts returned calls.
    done_.wait(lock, [this] { return finished_ == count_; });
    work_ = nullptr;
}

void Crew::take_turns(std::unique_lock<std::mutex>& lock) {
    while (work_ != nullptr && next_ < count_) {
        const std::size_t index = next_++;
        const std::function<void(std::size_t)>& work = *work_;
        lock.unlock();
        work(index);
        lock.lock();
        if (++finished_ == count_) {
            done_.notify_all();
        }
    }
}

void Crew::serve(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return work_ != nullptr && next_ < count_; })) {
        take_turns(lock);
    }
}

}  // namespace quvo::contest
