#pragma once

// The program's file and directory choosers: Qt's own (not the desktop's) file dialog, so that
// every platform offers the same choices: the request's filters, default extension and initial
// file, a "&Help" button for the request's help context, a path that must exist, and, for a
// directory, a name typed for a folder that does not exist yet (the caller creates it).

#include "framework/userinterface.h"

#include <QFileDialog>

#include <optional>

class TFileChooser : public QFileDialog {
    Q_OBJECT
public:
    // A file chooser: AcceptOpen or AcceptSave.
    TFileChooser(const TFileRequest &request, AcceptMode mode, QWidget *parent = nullptr);
    // A directory chooser.
    TFileChooser(const TDirectoryRequest &request, QWidget *parent = nullptr);

    // The chosen file or directory after OK.
    std::optional<QString> Chosen() const;

    void accept() override;

private:
    void AddHelpButton(THelpContext helpContext);

    bool m_pathMustExist = false;
    bool m_newDirectory = false;
    QString m_typedDirectory;
};

// Turns the "Text (*.x)|*.x|All (*.*)|*.*" filter pairs into a file dialog's name filters.
QString QtNameFilters(const QString &filter);
