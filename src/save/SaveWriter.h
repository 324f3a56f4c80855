#pragma once
// Save files written off the frame's thread. A flush to the disk may take
// tens or hundreds of milliseconds; the frame hands the bytes over and goes
// on. One worker writes them, each through the atomic write, in the order
// they were handed over. Bytes for a file whose earlier bytes still wait
// take their place (only the newest are written); bytes for the file being
// written wait behind it. What became of each write is kept until the frame
// takes it, so that a failure is reported where messages may be shown.
// The writer's end waits for every write handed over.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/AtomicWrite.h"

class SaveWriter {
public:
    // Who asked for a write: it says how its outcome is reported.
    enum class Kind { Slot, Quick, Global };

    struct Outcome {
        std::string path;
        Kind kind = Kind::Global;
        plat::sys::WriteOutcome result = plat::sys::WriteOutcome::NotWritten;
        std::string error;
    };

    SaveWriter() = default;
    ~SaveWriter();
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    void Write(std::string path, std::vector<uint8_t> bytes, Kind kind);
    // Returns when no write handed over so far waits or runs for a path
    // that `matters` (every path when none is given).
    void WaitUntilWritten(const std::function<bool(const std::string& path)>& matters = {});
    // The outcomes of the writes finished since the last call, in order.
    std::vector<Outcome> TakeOutcomes();
    // True while a write of this kind waits or runs.
    bool Pending(Kind kind) const;

private:
    struct Job {
        std::string path;
        std::vector<uint8_t> bytes;
        Kind kind;
    };
    void Run();
    bool Waiting(const std::function<bool(const std::string&)>& matters) const;

    mutable std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> queue_;
    // The job being written, out of the queue.
    bool writing_ = false;
    std::string writingPath_;
    Kind writingKind_ = Kind::Global;
    bool stopping_ = false;
    std::vector<Outcome> outcomes_;
    // Started with the first write.
    std::thread worker_;
};
