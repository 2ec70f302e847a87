#pragma once

// "Options": the save format and the configuration modes to view, as TSaveOptionForm maps
// them; the dialog only shows a request and reads the answer back.

#include "config/adminforms.h"

#include <QDialog>

class QCheckBox;
class QRadioButton;

class TSaveOptionDialog : public QDialog {
    Q_OBJECT
public:
    TSaveOptionDialog(const TSaveOptionRequest &request, QWidget *parent = nullptr);

    // What the controls hold now.
    TSaveOptionAnswer Answer() const;

private:
    QRadioButton *m_rad16and32;
    QRadioButton *m_rad32only;
    QCheckBox *m_session;
    QCheckBox *m_persistent;
    QCheckBox *m_virtual;
};
