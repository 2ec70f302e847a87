#include "databases/inputreq.h"

#include "platform/codepage.h"
#include "shell/enginecallback.h"
#include "shell/session.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxOptions = 4;

// A NUL-terminated field of the record, read no further than its width.
template<size_t N>
QString FieldText(const char (&field)[N])
{
    return QString::fromStdString(myr::OemToAnsi(std::string_view(field, strnlen(field, N))));
}

}  // namespace

TInputRequest TInputReqDialog::RequestOf(const CBInputReq &record)
{
    TInputRequest request;
    request.Message = FieldText(record.szMsg);
    const int count = std::clamp<int>(record.iCount, 0, kMaxOptions);
    for (int i = 0; i < count; ++i)
        request.Options.append(
            {FieldText(record.options[i].szKeyword), FieldText(record.options[i].szHelp)});
    request.Selected = record.iSelected < 1 || record.iSelected > count ? 1 : record.iSelected;
    request.DontPromptAgain = record.iSave != 0;
    return request;
}

void TInputReqDialog::StoreAnswer(CBInputReq &record, const TInputAnswer &answer)
{
    record.iSelected = int16_t(answer.Selected);
    record.iSave = answer.DontPromptAgain ? -1 : 0;
}

uint16_t TInputReqDialog::Answer(TUserInterface &ui, CBInputReq &record)
{
    const std::optional<TInputAnswer> answer = ui.InputRequest(RequestOf(record));
    if (!answer)
        return cbrUSEDEF;
    StoreAnswer(record, *answer);
    return cbrCHKINPUT;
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
    m_callback.reset();
    m_callback = std::make_unique<TEngineCallback>(
        session, uint16_t(cbINPUTREQ), &m_record, uint16_t(sizeof m_record), [this](void *buffer) {
            return TInputReqDialog::Answer(m_ui, *static_cast<CBInputReq *>(buffer));
        });
}
