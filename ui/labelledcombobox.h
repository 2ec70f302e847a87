#pragma once

// TLabelledComboBox: a drop-down list that a screen reader names by its label. Qt's own
// accessibility for a combo box on this platform reports the current item as the name (a
// client is expected to follow the label relation), so a list of driver names was announced as
// "STANDARD". This one's interface reports its accessible name as the name and the current
// item as the value, and otherwise behaves as a combo box (its popup list as the child, the
// press and show-menu actions).

#include <QComboBox>

class TLabelledComboBox : public QComboBox {
    Q_OBJECT

public:
    // label: the accessible name (the caption of the list's group or label).
    TLabelledComboBox(const QString &label, QWidget *parent);
};
