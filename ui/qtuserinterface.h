#pragma once

// The widget implementation of the user-interface seam: message boxes, file and directory
// choosers and the program's small forms, shown modally over the active window.

#include "framework/userinterface.h"

class QDialog;
class QWidget;

class TQtUserInterface : public TUserInterface {
public:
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
    void About() override;
    void BeginWait() override;
    void EndWait() override;
    void Beep() override;
    void Help(int helpContext) override;

private:
    static QWidget *Owner();
    // Runs a dialog modal for its owner window.
    static int RunModal(QDialog &dialog);
};
