// What every long task of the engine (a map build, a search, a find, an
// alignment, a listing's scan) shares: how it tells its progress and hears a
// cancel, and how it ends.
#pragma once

#include <cstdint>
#include <functional>

// Told how much of a task is done, of total (both in the task's own units:
// positions, or bytes read; total is 0 where it is not known, as for a
// stream); returning false cancels the task.
using task_progress = std::function<bool(uint64_t done, uint64_t total)>;

// How a task ended: it ran to its end (or its consumer had what it wanted
// and stopped it), its progress cancelled it, or a file failed to deliver
// bytes it needs.
enum class task_outcome { finished, cancelled, failed };

// A task that makes something: what it made, meaningful when it finished.
template <typename T> struct task_result {
    task_outcome outcome = task_outcome::finished;
    T value{};
};

// Whether a task ran to its end.
template <typename T> bool finished(const task_result<T> &r) {
    return r.outcome == task_outcome::finished;
}
