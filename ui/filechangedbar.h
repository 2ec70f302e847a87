#pragma once

// TFileChangedBar: the bar shown above the trees when another program saved the configuration
// file while edits are pending here. It does not take the focus: the user goes on editing and
// chooses Reload (the pending edits are dropped and the file is read) or Keep mine (the edits
// stay; applying them merges them onto the other program's file).

#include <QFrame>

class QLabel;
class QPushButton;

class TFileChangedBar : public QFrame {
    Q_OBJECT

public:
    explicit TFileChangedBar(QWidget *parent = nullptr);
    // Shows the bar for file.
    void ShowFor(const QString &file);
    QString Text() const;

signals:
    void ReloadChosen();
    void KeepChosen();

private:
    QLabel *m_text;
    QPushButton *m_reload;
    QPushButton *m_keep;
};
