// Engine failures: the exception that carries error stack entries inside the library, and the
// per-thread error stack that the interface exposes.
#pragma once

#include "velko.h"

#include <exception>
#include <string>
#include <vector>

namespace velko {

struct ErrorEntry {
    DBIResult code = 0;
    int32_t native = 0;
    std::string message;
};

class EngineError : public std::exception {
public:
    EngineError(DBIResult code, std::string message, int32_t native = 0)
    {
        m_entries.push_back({code, native, std::move(message)});
    }
    explicit EngineError(std::vector<ErrorEntry> entries) : m_entries(std::move(entries)) {}
    const char *what() const noexcept override { return m_entries.front().message.c_str(); }
    DBIResult Code() const { return m_entries.front().code; }
    const std::vector<ErrorEntry> &Entries() const { return m_entries; }

private:
    std::vector<ErrorEntry> m_entries;
};

[[noreturn]] inline void Fail(DBIResult code, std::string message, int32_t native = 0)
{
    throw EngineError(code, std::move(message), native);
}

// The calling thread's error stack.
std::vector<ErrorEntry> &ErrorStack();

// How many input request callbacks run on the calling thread. A callback waits for the user,
// and whatever its wait runs meanwhile must not reach into the call that is asking: entry
// points called from that thread are refused while the count is above 0.
int &CallbacksRunning();

// Counts a callback as running for the length of a scope.
class CallbackScope {
public:
    CallbackScope() { ++CallbacksRunning(); }
    ~CallbackScope() { --CallbacksRunning(); }
    CallbackScope(const CallbackScope &) = delete;
    CallbackScope &operator=(const CallbackScope &) = delete;
};

}  // namespace velko

#include <cstring>

namespace velko {

// Has write put length bytes and a NUL into buf of size bytes, never cutting them: what does not
// fit fails with DBIERR_BUFFTOOSMALL (buf gets "" when size > 0) and write is not called; *len
// (may be NULL) gets length either way. what names the text for the message.
template<class Len, class Write>
void CopyOutWith(size_t length, char *buf, size_t size, Len *len, const char *what, Write &&write)
{
    if (len)
        *len = static_cast<Len>(length);
    if (!buf && size == 0)
        return;
    if (!buf)
        Fail(DBIERR_INVALIDPARAM, std::string("No buffer for the ") + what + " was given (NULL)");
    if (length >= size) {
        if (size > 0)
            buf[0] = '\0';
        Fail(DBIERR_BUFFTOOSMALL, std::string("The buffer of ") + std::to_string(size) +
                                      " bytes cannot hold the " + what + " (" +
                                      std::to_string(length + 1) + " bytes needed)");
    }
    write(buf);
    buf[length] = '\0';
}

// Copies text with its NUL into buf, as CopyOutWith does.
template<class Len>
void CopyOut(const std::string &text, char *buf, size_t size, Len *len, const char *what)
{
    CopyOutWith(text.size(), buf, size, len, what,
                [&text](char *to) { std::memcpy(to, text.data(), text.size()); });
}

}  // namespace velko
