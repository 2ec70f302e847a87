#pragma once

// TConnectionTestDialog: "Test Connection" for an alias. The alias is opened and closed on a
// worker thread while the dialog shows a busy bar and Cancel, and the window stays usable; then
// the dialog shows the time taken or the engine's whole error stack (code, native error,
// message). While it waits it says for how long, and when the engine gives up (the alias's
// login timeout). Cancel or closing the dialog abandons the attempt at once: the worker
// finishes on its own and its late result is dropped. The engine holds no lock while the
// worker waits on the driver, so the window's own engine calls go on meanwhile.

#include "shell/connectiontest.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class TConnectionTestDialog : public QDialog {
    Q_OBJECT

public:
    // Starts the test; pendingEdits: the alias has edits not yet applied (they are not part of
    // the test, and the dialog says so). The dialog deletes itself when closed.
    TConnectionTestDialog(TConnectionTest test, bool pendingEdits, QWidget *parent);

    bool Running() const { return m_running; }
    // What the dialog says: the progress, the time taken or the failure.
    QString ResultText() const;
    QString NoteText() const;
    // The error stack shown, one "code|native|message" row each.
    QStringList ErrorRows() const;

    // Whether a test thread still runs (an attempt abandoned or still shown). The window does
    // not wait for them when it closes: the program ends without them (main).
    static bool TestsRunning();
    // Waits for every test thread still running (for tests, once what stalls them is gone).
    static void WaitForRunningTests();

signals:
    // The result is shown.
    void resultShown();

private:
    void ShowResult(const TConnectionTestResult &result);
    // Sets the height to what the controls shown need at the present width, at least atLeast.
    void FitHeight(int atLeast);

    void ShowWaiting();

    bool m_running = true;
    QString m_alias;
    int m_loginTimeout = 0;
    qint64 m_started = 0;  // msecs since the epoch
    QLabel *m_text = nullptr;
    QLabel *m_note = nullptr;
    QProgressBar *m_busy = nullptr;
    QTreeWidget *m_errors = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_close = nullptr;
};
