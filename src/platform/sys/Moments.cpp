#include "platform/sys/Moments.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace plat::sys {
namespace {

int g_fd = -1;

} // namespace

void WriteMomentsInto(const std::string& path)
{
    if (g_fd >= 0) ::close(g_fd);
    g_fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void NoteMoment(const char* name)
{
    if (g_fd < 0) return;
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%lld%09ld %s\n", static_cast<long long>(ts.tv_sec), ts.tv_nsec, name);
    if (n <= 0) return;
    // One write a line, so that a reader never sees half of one.
    const ssize_t written = ::write(g_fd, line, std::min(static_cast<size_t>(n), sizeof line - 1));
    (void)written;
}

} // namespace plat::sys
