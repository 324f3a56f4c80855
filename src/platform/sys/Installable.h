#pragma once
// A process-wide service that a test may replace: the one installed, else
// the system's own, made on first use. Installing and reading may happen on
// different threads.

#include <atomic>

namespace plat::sys {

template <typename Service, typename SystemService>
class Installable {
public:
    Service& System()
    {
        static SystemService service;
        return service;
    }
    Service& Current()
    {
        Service* s = installed_.load(std::memory_order_acquire);
        return s ? *s : System();
    }
    // Null goes back to the system's.
    void Install(Service* service) { installed_.store(service, std::memory_order_release); }

private:
    std::atomic<Service*> installed_{nullptr};
};

} // namespace plat::sys
