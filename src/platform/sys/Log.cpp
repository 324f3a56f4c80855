/*
 * Sends each warning to the installed sink or else to standard error, under one mutex, so lines
 * never interleave and the sink cannot change during a call.
 */
#include "platform/sys/Log.h"

#include <cstdio>
#include <mutex>

namespace plat::sys {
namespace {

std::mutex g_lock;
std::function<void(const std::string&)> g_sink;

} // namespace

void LogWarning(const std::string& text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_sink) g_sink(text);
    else std::fprintf(stderr, "ostrevane: %s\n", text.c_str());
}

void SetLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_sink = std::move(sink);
}

} // namespace plat::sys
