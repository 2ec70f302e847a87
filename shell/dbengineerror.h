#pragma once

// Exceptions of the session layer: EDatabaseError for failures of the session components
// themselves, EDBEngineError for a failed engine call, with the engine's whole error stack.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <vector>

class EDatabaseError : public std::exception {
public:
    explicit EDatabaseError(const QString &message);

    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

protected:
    void SetMessage(const QString &message);

private:
    QString m_message;
    QByteArray m_utf8;
};

// One entry of the engine's error stack.
struct TDBError {
    uint16_t ErrorCode = 0;   // category in the high byte, code within it in the low byte
    int32_t NativeError = 0;  // the server's own error number; 0 when none
    QString Message;

    uint8_t Category() const { return static_cast<uint8_t>(ErrorCode >> 8); }
    uint8_t SubCode() const { return static_cast<uint8_t>(ErrorCode & 0xFF); }
};

class EDBEngineError : public EDatabaseError {
public:
    // The entries as given; the message is their messages, one per line.
    explicit EDBEngineError(std::vector<TDBError> errors);

    // Reads the calling thread's error stack right after a call failed with `code`. When the
    // engine left none (the loader's own codes, or an engine that is not loaded), the one
    // entry is the code with its text.
    static EDBEngineError FromEngine(uint16_t code);

    int ErrorCount() const { return static_cast<int>(m_errors.size()); }
    const TDBError &Errors(int index) const { return m_errors.at(static_cast<size_t>(index)); }
    // The code of the first entry (the one the failed call returned).
    uint16_t ErrorCode() const { return m_errors.empty() ? 0 : m_errors.front().ErrorCode; }

private:
    std::vector<TDBError> m_errors;
};

// Raises EDBEngineError::FromEngine(result) for a non-zero engine result.
void DbiCheck(uint16_t result);

// The loader's text for one of its own result codes; empty for any other code.
QString LoaderErrorText(uint16_t code);
