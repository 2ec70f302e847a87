#pragma once

// TDbEngineErrorDlg: the one dialog that shows an engine error: its message, and on request
// the entries of the engine's error stack one at a time (code, category and code, the server's
// own error, the entry's message). Installed once at start-up as the handler of engine errors;
// every other error keeps its ordinary message box.

#include <QDialog>

class EDBEngineError;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class TDbEngineErrorDlg : public QDialog {
    Q_OBJECT

public:
    // Creates the one instance; engine errors are shown by it from now on.
    static void Install();
    // Frees it; engine errors go back to the ordinary message box.
    static void Uninstall();
    static TDbEngineErrorDlg *Instance();

    // True while an error is on show (a second one then goes to the ordinary box).
    bool IsShowingError() const { return m_error != nullptr; }
    // Shows the error modally; returns the dialog's result.
    int ShowError(const EDBEngineError &error);
    bool DetailsShown() const;
    void ToggleDetails();
    void ShowEntry(int index);
    int EntryIndex() const { return m_index; }

    // "[$21] [$ 8]" for 0x2108: category and code in two-place hexadecimal.
    static QString CategoryText(quint16 code);

    // OK is the cancel button: Esc and the window's close button end with the OK result.
    void reject() override;

private:
    TDbEngineErrorDlg();
    // "Next >" is the default button while it can be pressed, OK otherwise.
    void UpdateDefaultButton();

    const EDBEngineError *m_error = nullptr;
    int m_index = 0;
    QString m_detailsCaption;
    QLabel *m_message = nullptr;
    QPushButton *m_details = nullptr;
    QPushButton *m_ok = nullptr;
    QWidget *m_detailsPanel = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_category = nullptr;
    QLabel *m_serverLabel = nullptr;
    QLineEdit *m_native = nullptr;
    QPlainTextEdit *m_entryText = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
};
