// SPDX-License-Identifier: Apache-2.0
#include "device/LogHandOver.h"

namespace ktp {

// Each text gets a sequence number, and the worker waits until appended_ reaches it. onPosted runs
// with the mutex released, because Pump takes the same non-recursive mutex.
void LogHandOver::Append(std::string_view text) {
    std::unique_lock lock(mutex_);
    // A closed hand-over drops the text and does not wait.
    if (closed_)
        return;
    queue_.emplace_back(text);
    const uint64_t mine = ++queued_;
    changed_.notify_all();
    if (onPosted) {
        lock.unlock();
        onPosted();
        lock.lock();
    }
    changed_.wait(lock, [&] { return closed_ || appended_ >= mine; });
}

void LogHandOver::Finish() {
    std::unique_lock lock(mutex_);
    finished_ = true;
    changed_.notify_all();
    // The owner pumps once more and finds the run over; nobody pumps a closed hand-over.
    if (onPosted && !closed_) {
        lock.unlock();
        onPosted();
    }
}

// The queue is swapped out so target.Append runs unlocked. appended_ then grows by the batch size,
// releasing every worker whose number it now covers.
size_t LogHandOver::Pump(LogSink& target) {
    std::deque<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        lines.swap(queue_);
    }
    for (const std::string& line : lines)
        target.Append(line);
    if (!lines.empty()) {
        std::lock_guard lock(mutex_);
        appended_ += lines.size();
        changed_.notify_all();
    }
    return lines.size();
}

void LogHandOver::WaitAndPump(LogSink& target) {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || finished_ || closed_; });
            // Woken with nothing queued means finished or closed: the run is over.
            if (queue_.empty())
                return;
        }
        Pump(target);
    }
}

void LogHandOver::Reset() {
    std::lock_guard lock(mutex_);
    finished_ = false;
}

// Clearing the queue and setting closed_ releases waiting workers even though their lines are
// never appended.
void LogHandOver::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
    changed_.notify_all();
}

}  // namespace ktp
