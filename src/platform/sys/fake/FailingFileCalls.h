#pragma once
// File calls that fail on demand, in one of two ways:
// - by kind: the chosen call fails (with the chosen error) the n-th time it
//   is made;
// - by step: every call is a step, counted from 1 in the order made, and
//   the chosen step fails with the chosen error, or the program "dies" at
//   it: that call and every later one do nothing at all, as if the process
//   had ended there (what is on the disk stays as it stands).
// Every other call does what the machine does. It records the kind of each
// call and the temporary files made, and installs itself for its lifetime.

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/sys/AtomicWrite.h"

namespace plat::sys {

class FailingFileCalls final : public FileCalls {
public:
    enum class Call { None, MakeTemporary, Write, ShortWrite, Sync, Close, Rename, OpenFolder, SyncFolder, Remove };

    explicit FailingFileCalls(Call call = Call::None, int nth = 1, int error = EIO)
        : failing(call), nth(nth), error(error)
    {
        InstallFileCalls(this);
    }
    ~FailingFileCalls() override { InstallFileCalls(nullptr); }
    FailingFileCalls(const FailingFileCalls&) = delete;
    FailingFileCalls& operator=(const FailingFileCalls&) = delete;

    // Step `step` fails with `stepError`.
    void FailStep(int step, int stepError)
    {
        failingStep = step;
        error = stepError;
    }
    // The program ends at step `step`.
    void DieAtStep(int step) { deathStep = step; }

    int MakeTemporary(std::string& name) override
    {
        if (Fails(Call::MakeTemporary)) return -1;
        const int fd = SystemFileCalls().MakeTemporary(name);
        Record([&] { temporaries.push_back(name); });
        return fd;
    }
    ssize_t Write(int fd, const void* data, size_t n) override
    {
        if (Fails(Call::Write)) return -1;
        // A disk that fills up takes part of the bytes, then none.
        if (failing == Call::ShortWrite) return ++counts[static_cast<int>(Call::ShortWrite)] == 1 && n > 1
                                                   ? SystemFileCalls().Write(fd, data, n / 2)
                                                   : 0;
        return SystemFileCalls().Write(fd, data, n);
    }
    int Sync(int fd) override
    {
        if (beforeSync) beforeSync();
        if (Fails(Call::Sync)) return -1;
        return SystemFileCalls().Sync(fd);
    }
    int SyncFolder(int fd) override
    {
        if (Fails(Call::SyncFolder)) return -1;
        return SystemFileCalls().SyncFolder(fd);
    }
    int Close(int fd) override
    {
        // A descriptor goes with the process as well; it never stays open.
        if (Fails(Call::Close)) {
            SystemFileCalls().Close(fd);
            return -1;
        }
        return SystemFileCalls().Close(fd);
    }
    int Rename(const std::string& from, const std::string& to) override
    {
        if (Fails(Call::Rename)) return -1;
        return SystemFileCalls().Rename(from, to);
    }
    int OpenFolder(const std::string& path) override
    {
        if (Fails(Call::OpenFolder)) return -1;
        return SystemFileCalls().OpenFolder(path);
    }
    int Remove(const std::string& path) override
    {
        if (Fails(Call::Remove)) return -1;
        return SystemFileCalls().Remove(path);
    }

    // The kinds of the calls made, in order (step k is steps[k - 1]).
    std::vector<Call> Steps() const
    {
        std::lock_guard<std::mutex> l(lock_);
        return steps_;
    }
    int Syncs() const
    {
        std::lock_guard<std::mutex> l(lock_);
        return static_cast<int>(std::count_if(steps_.begin(), steps_.end(), [](Call c) {
            return c == Call::Sync || c == Call::SyncFolder;
        }));
    }
    bool Died() const
    {
        std::lock_guard<std::mutex> l(lock_);
        return deathStep > 0 && static_cast<int>(steps_.size()) >= deathStep;
    }

    Call failing;
    int nth;
    int error;
    int failingStep = 0;
    int deathStep = 0;
    int counts[16] = {};
    std::vector<std::string> temporaries;
    // Runs before every flush of a file (a slow disk, a disk that waits).
    std::function<void()> beforeSync;

private:
    template <typename F> void Record(F&& f)
    {
        std::lock_guard<std::mutex> l(lock_);
        f();
    }
    bool Fails(Call call)
    {
        std::lock_guard<std::mutex> l(lock_);
        steps_.push_back(call);
        const int step = static_cast<int>(steps_.size());
        if (deathStep > 0 && step >= deathStep) {
            errno = EIO;
            return true;
        }
        const bool byStep = step == failingStep;
        const bool byKind = call == failing && ++counts[static_cast<int>(call)] == nth;
        if (!byStep && !byKind) return false;
        errno = error;
        return true;
    }

    mutable std::mutex lock_;
    std::vector<Call> steps_;
};

} // namespace plat::sys
