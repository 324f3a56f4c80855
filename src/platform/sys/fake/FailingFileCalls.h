#pragma once
// File calls that fail on demand: the chosen call fails (with the chosen
// error) the n-th time it is made, every other call does what the machine
// does. Installs itself for its lifetime.

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/AtomicWrite.h"

namespace plat::sys {

class FailingFileCalls final : public FileCalls {
public:
    enum class Call { None, MakeTemporary, Write, ShortWrite, Sync, Close, Rename, OpenFolder, SyncFolder };

    explicit FailingFileCalls(Call call = Call::None, int nth = 1, int error = EIO)
        : failing(call), nth(nth), error(error)
    {
        InstallFileCalls(this);
    }
    ~FailingFileCalls() override { InstallFileCalls(nullptr); }
    FailingFileCalls(const FailingFileCalls&) = delete;
    FailingFileCalls& operator=(const FailingFileCalls&) = delete;

    int MakeTemporary(std::string& name) override
    {
        if (Fails(Call::MakeTemporary)) return -1;
        const int fd = SystemFileCalls().MakeTemporary(name);
        temporaries.push_back(name);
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
        ++syncs;
        if (beforeSync) beforeSync();
        if (Fails(Call::Sync)) return -1;
        return SystemFileCalls().Sync(fd);
    }
    int SyncFolder(int fd) override
    {
        ++syncs;
        if (Fails(Call::SyncFolder)) return -1;
        return SystemFileCalls().SyncFolder(fd);
    }
    int Close(int fd) override
    {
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

    Call failing;
    int nth;
    int error;
    int counts[16] = {};
    int syncs = 0;
    std::vector<std::string> temporaries;
    // Runs before every flush of a file (a slow disk, a disk that waits).
    std::function<void()> beforeSync;

private:
    bool Fails(Call call)
    {
        if (call != failing || ++counts[static_cast<int>(call)] != nth) return false;
        errno = error;
        return true;
    }
};

} // namespace plat::sys
