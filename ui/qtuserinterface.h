#pragma once

// The widget implementation of the user-interface seam (message boxes, file and directory
// choosers, the framework's small forms) and of the administrator's forms, shown modally over
// the active window.

#include "config/adminforms.h"
#include "framework/userinterface.h"

#include <memory>

class QDialog;
class QProgressDialog;
class QWidget;

class TQtUserInterface : public TUserInterface, public TAdminForms {
public:
    TQtUserInterface();
    ~TQtUserInterface() override;
    TQtUserInterface(const TQtUserInterface &) = delete;
    TQtUserInterface &operator=(const TQtUserInterface &) = delete;

    // How long a lock wait passes unseen before its dialog shows (a save that waits for
    // another program's save of a moment shows nothing).
    static constexpr int LockWaitShownAfterMs = 300;
    static inline const QString LockWaitCaption = QStringLiteral("Waiting for a Lock");

    TMsgButton MessageBox(const TMessageRequest &request) override;
    std::optional<QString> OpenFileName(const TFileRequest &request) override;
    std::optional<QString> SaveFileName(const TFileRequest &request) override;
    std::optional<QString> DirectoryName(const TDirectoryRequest &request) override;
    std::optional<TInputAnswer> InputRequest(const TInputRequest &request) override;
    std::optional<TSaveOptionAnswer> SaveOptions(const TSaveOptionRequest &request) override;
    void VersionInfo(const TVersionInfoRequest &request) override;
    std::optional<TNewOdbcDriverAnswer>
    NewOdbcDriver(const TNewOdbcDriverRequest &request) override;
    std::optional<QString> NewAlias(const TNewAliasRequest &request) override;
    std::optional<QString> SaveAs(const TSaveAsRequest &request) override;
    std::optional<TDataSource> DataSource(const TDataSourceRequest &request) override;
    std::optional<TLoginAnswer> Login(const TLoginRequest &request) override;
    void About() override;
    // A modal progress dialog with Cancel, shown once the wait has lasted a moment; the
    // window's events run between the engine's calls, so it paints and its timers fire.
    bool LockWait(const TLockWaitRequest &request) override;
    void BeginWait() override;
    void EndWait() override;
    void Beep() override;
    void Help(THelpContext helpContext) override;

private:
    static QWidget *Owner();
    // Runs a dialog modal for its owner window.
    static int RunModal(QDialog &dialog);

    std::unique_ptr<QProgressDialog> m_lockWait;
};
