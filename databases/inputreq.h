#pragma once

// The engine's input requests: while it works, the engine may stop and ask the user to choose
// among up to four options (for example whether to overwrite a configuration file that another
// engine application saved meanwhile), and tells how long a save has waited for a lock that
// another program holds, which the user may give up. TInputReqClass registers both callbacks on
// every start of the session's engine; TInputReqDialog turns the engine's record into the
// "Input Requested" question of the user interface and writes the answer back.

#include "framework/userinterface.h"

#include "velko.h"

#include <cstdint>
#include <memory>
#include <string_view>

class TEngineCallback;
class TSession;

// The form's content and the record's translation.
class TInputReqDialog {
public:
    static inline const QString Caption = QStringLiteral("Input Requested");
    static constexpr int ClientWidth = 193;
    static constexpr int ClientHeight = 268;
    static constexpr int OptionsWidth = 178;
    static constexpr int OptionsHeight = 84;
    static inline const QString DontPrompt = QStringLiteral("Don't Prompt Again");
    static inline const QString BtnOK = QStringLiteral("&OK");
    static inline const QString BtnCancel = QStringLiteral("Cancel");

    // The question of a record: its message (or the engine's whole question, where it gave
    // one after the record), at most four options, the proposal (the first option when the
    // record's is out of range) and the save flag.
    static TInputRequest RequestOf(const CBInputReq &record, std::string_view question = {});
    // Writes an answer: the option chosen and the save flag (-1 yes, 0 no).
    static void StoreAnswer(CBInputReq &record, const TInputAnswer &answer);
    // Asks the user; cbrCHKINPUT when the record holds the answer, cbrUSEDEF on Cancel.
    static uint16_t Answer(TUserInterface &ui, CBInputReq &record, std::string_view question = {});
};

// The buffer the engine's input requests are written to: the record and, after it, room for the
// whole question, which the record's message field is too short to hold (a line with both
// values for each setting both programs changed).
struct TInputReqBuffer {
    CBInputReq Record{};
    char Question[8192]{};
};

// The lock wait of a save as the user interface shows it (TUserInterface::LockWait).
TLockWaitRequest LockWaitRequestOf(const CBLockWait &record);

// One per session: the record buffers and the callbacks of its engine, asking ui.
class TInputReqClass {
public:
    // Registers on the session now when its engine runs, and on every later start.
    TInputReqClass(TSession &session, TUserInterface &ui);
    // Frees the callback (unregistering it while the session is still active).
    ~TInputReqClass();
    TInputReqClass(const TInputReqClass &) = delete;
    TInputReqClass &operator=(const TInputReqClass &) = delete;

private:
    void Register(TSession &session);

    TUserInterface &m_ui;
    TInputReqBuffer m_buffer;
    CBLockWait m_lockWait{};
    std::unique_ptr<TEngineCallback> m_callback;
    std::unique_ptr<TEngineCallback> m_lockWaitCallback;
    int m_hook = 0;
};
