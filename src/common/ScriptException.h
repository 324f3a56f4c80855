#pragma once
// The one exception type: thrown for faulty script arguments, archive and
// start-script failures and picture decode failures. It carries only its
// message, at most 1023 characters.

#include <cstdarg>
#include <exception>

class ScriptException : public std::exception {
public:
    ScriptException() noexcept { message[0] = '\0'; }
    explicit ScriptException(const char* text) noexcept;

    // printf-style; the result is cut at 1023 characters.
    static ScriptException Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    ScriptException& FormatInto(const char* format, va_list args);

    const char* what() const noexcept override { return message; }

    char message[1024];
};
