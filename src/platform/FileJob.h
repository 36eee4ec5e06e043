#pragma once

// Work on files too large for the UI thread (an import's reading and checking, the write of a
// large file): `work` runs on a worker thread and hands back the step that takes its result on
// the UI thread, in one piece, so that nothing the UI thread owns sees half of it. A device
// kind runs it with its progress shown and its busy flag held (ApplyLifecycle::RunFileJob);
// whoever has no kind of its own is given that runner.

#include <functional>
#include <memory>
#include <utility>

namespace zorv {

using FileJob = std::function<std::function<void()>()>;
using FileJobRunner = std::function<void(FileJob)>;

// A job from a worker's `work` and the UI thread's `take` of its result. The result is moved,
// never copied, from one to the other.
template <class Result, class Work, class Take>
FileJob MakeFileJob(Work work, Take take) {
  return [work = std::move(work), take = std::move(take)]() mutable -> std::function<void()> {
    auto result = std::make_shared<Result>(work());
    return [take, result] { take(std::move(*result)); };
  };
}

}  // namespace zorv
