/*
 * Builds the message in the fixed 1024-byte array with snprintf, so text that does not fit is cut.
 */
#include "common/ScriptException.h"

#include <cstdio>
#include <cstring>

ScriptException::ScriptException(const char* text) noexcept
{
    // Through "%s" the text is copied literally, with '%' not treated as a format sign, and a null
    // pointer gives an empty message.
    std::snprintf(message, sizeof message, "%s", text ? text : "");
}

ScriptException& ScriptException::FormatInto(const char* format, va_list args)
{
    std::vsnprintf(message, sizeof message, format, args);
    return *this;
}

ScriptException ScriptException::Format(const char* format, ...)
{
    ScriptException e;
    va_list args;
    va_start(args, format);
    e.FormatInto(format, args);
    va_end(args);
    return e;
}
