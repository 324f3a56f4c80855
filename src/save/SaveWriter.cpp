/*
 * Runs the background save writer. Write queues a job or replaces a waiting one under the mutex,
 * and starts the worker on first use. Run takes jobs from the front and writes each one with the
 * lock released. The waiting and query methods read the shared queue, the current-job state and
 * the outcomes under the same mutex.
 */
#include "save/SaveWriter.h"

#include <algorithm>

SaveWriter::~SaveWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stopping_ is set under the lock so the worker's wait predicate sees it. The worker
        // returns only once the queue is empty, so the join below blocks until every queued job is
        // written.
        stopping_ = true;
    }
    wake_.notify_all();
    // The worker empties the queue before it ends.
    if (worker_.joinable()) worker_.join();
}

void SaveWriter::Write(std::string path, std::vector<uint8_t> bytes, Kind kind)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A waiting job for the same path takes the new bytes and keeps its queue position. The
        // job being written is already out of the queue, so new bytes for its path go to the back.
        const auto waiting =
            std::find_if(queue_.begin(), queue_.end(), [&](const Job& job) { return job.path == path; });
        if (waiting != queue_.end()) {
            waiting->bytes = std::move(bytes);
            waiting->kind = kind;
        } else {
            queue_.push_back({std::move(path), std::move(bytes), kind});
        }
        // The worker is started under the lock, so two concurrent first writes cannot both start
        // it.
        if (!worker_.joinable()) worker_ = std::thread(&SaveWriter::Run, this);
    }
    wake_.notify_one();
}

bool SaveWriter::Waiting(const std::function<bool(const std::string&)>& matters) const
{
    // Called only with mutex_ held, from WaitUntilWritten's wait predicate.
    if (!matters) return writing_ || !queue_.empty();
    if (writing_ && matters(writingPath_)) return true;
    return std::any_of(queue_.begin(), queue_.end(), [&](const Job& job) { return matters(job.path); });
}

void SaveWriter::WaitUntilWritten(const std::function<bool(const std::string& path)>& matters)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // done_ is notified after each finished job, so the predicate is rechecked once per write.
    done_.wait(lock, [&] { return !Waiting(matters); });
}

std::vector<SaveWriter::Outcome> SaveWriter::TakeOutcomes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Outcome> taken;
    taken.swap(outcomes_);
    return taken;
}

bool SaveWriter::Pending(Kind kind) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (writing_ && writingKind_ == kind) return true;
    return std::any_of(queue_.begin(), queue_.end(), [&](const Job& job) { return job.kind == kind; });
}

void SaveWriter::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // The queue can be empty here only when stopping_ woke the worker.
        if (queue_.empty()) return;  // stopping, and nothing left to write
        Job job = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        writingPath_ = job.path;
        writingKind_ = job.kind;
        // The lock is released for the slow disk write, so Write and the queries are not blocked
        // meanwhile.
        lock.unlock();

        Outcome outcome;
        outcome.result = plat::sys::WriteFileAtomically(job.path, job.bytes.data(), job.bytes.size(), &outcome.error);
        outcome.path = std::move(job.path);
        outcome.kind = job.kind;

        lock.lock();
        // writing_ is cleared and the outcome is stored under the same lock, so a waiter never
        // sees the job as neither pending nor done.
        writing_ = false;
        outcomes_.push_back(std::move(outcome));
        // notify_all, because several waiters with different path filters may be waiting.
        done_.notify_all();
    }
}
