/*
 * Carries the engine's input-request and lock-wait callbacks to the user interface. TInputReqClass
 * registers both on the session, at once when it is active and again through an init hook each
 * time a session starts. Each callback reads the engine's fixed-size record, turns it into a
 * request for TUserInterface and writes the answer back. An input request answered returns
 * cbrCHKINPUT and a cancelled one cbrUSEDEF; a lock wait goes on with cbrUSEDEF or ends with
 * cbrABORT.
 */
#include "databases/inputreq.h"

#include "platform/codepage.h"
#include "shell/dbengineerror.h"
#include "shell/enginecallback.h"
#include "shell/session.h"

#include <algorithm>
#include <cstring>

namespace {

// iCount is clamped to 0..4, so a larger count never reads past the record's options.
constexpr int kMaxOptions = 4;

// A NUL-terminated field of the record, read no further than its width.
template<size_t N>
QString FieldText(const char (&field)[N])
{
    // strnlen bounds the read, so a field filled to its full width with no NUL is read whole and
    // no further.
    return QString::fromStdString(myr::OemToAnsi(std::string_view(field, strnlen(field, N))));
}

}  // namespace

TInputRequest TInputReqDialog::RequestOf(const CBInputReq &record, std::string_view question)
{
    TInputRequest request;
    // A question given with the buffer takes the place of the record's own message.
    request.Message = question.empty() ? FieldText(record.szMsg)
                                       : QString::fromStdString(myr::OemToAnsi(question));
    const int count = std::clamp<int>(record.iCount, 0, kMaxOptions);
    for (int i = 0; i < count; ++i)
        request.Options.append(
            {FieldText(record.options[i].szKeyword), FieldText(record.options[i].szHelp)});
    // Selected is 1-based: with 3 options, an iSelected of 0 or 5 becomes 1, while 2 stays 2.
    request.Selected = record.iSelected < 1 || record.iSelected > count ? 1 : record.iSelected;
    request.DontPromptAgain = record.iSave != 0;
    return request;
}

void TInputReqDialog::StoreAnswer(CBInputReq &record, const TInputAnswer &answer)
{
    record.iSelected = int16_t(answer.Selected);
    // Written as -1; any non-zero value read back counts as set.
    record.iSave = answer.DontPromptAgain ? -1 : 0;
}

uint16_t TInputReqDialog::Answer(TUserInterface &ui, CBInputReq &record, std::string_view question)
{
    const std::optional<TInputAnswer> answer = ui.InputRequest(RequestOf(record, question));
    if (!answer)
        return cbrUSEDEF;
    StoreAnswer(record, *answer);
    return cbrCHKINPUT;
}

TLockWaitRequest LockWaitRequestOf(const CBLockWait &record)
{
    TLockWaitRequest request;
    request.File = FieldText(record.szFile);
    request.LockFile = FieldText(record.szLockFile);
    request.Holder = FieldText(record.szHolder);
    request.WaitedMs = record.iWaitedMs;
    request.LimitMs = record.iLimitMs;
    request.Ended = record.bEnded != 0;
    return request;
}

TInputReqClass::TInputReqClass(TSession &session, TUserInterface &ui) : m_ui(ui)
{
    m_hook = TSession::AddInitHook([this](TSession &started) { Register(started); });
    if (session.Active())
        Register(session);
}

TInputReqClass::~TInputReqClass()
{
    TSession::RemoveInitHook(m_hook);
}

void TInputReqClass::Register(TSession &session)
{
    // The old callbacks go before new ones are made, so a new session replaces the earlier
    // registration.
    m_callback.reset();
    m_lockWaitCallback.reset();
    m_callback = std::make_unique<TEngineCallback>(
        session, uint16_t(cbINPUTREQ), &m_buffer, uint16_t(sizeof m_buffer), [this](void *buffer) {
            auto &b = *static_cast<TInputReqBuffer *>(buffer);
            const std::string question(b.Question, strnlen(b.Question, sizeof b.Question));
            // Clearing it keeps this question from showing again for a later request that gives
            // none.
            b.Question[0] = '\0';  // a later request that gives none shows its own message
            return TInputReqDialog::Answer(m_ui, b.Record, question);
        });
    // The lock-wait callback is optional: an engine error here leaves the input-request callback
    // registered.
    try {
        m_lockWaitCallback = std::make_unique<TEngineCallback>(
            session, uint16_t(cbLOCKWAIT), &m_lockWait, uint16_t(sizeof m_lockWait),
            [this](void *buffer) {
                const bool wait =
                    m_ui.LockWait(LockWaitRequestOf(*static_cast<CBLockWait *>(buffer)));
                return uint16_t(wait ? cbrUSEDEF : cbrABORT);
            });
    } catch (const EDBEngineError &) {
        // An engine that tells no lock waits: its saves wait until it gives up on its own.
    }
}
