#pragma once

// "MYR Version Information": the grid of TVerInfoForm's rows (titles first), columns sized to
// their content and resizable, a range of cells selectable and copied with Ctrl+C.

#include "config/adminforms.h"

#include <QDialog>

class QTableWidget;

class TVerInfoDialog : public QDialog {
    Q_OBJECT
public:
    TVerInfoDialog(const TVersionInfoRequest &request, QWidget *parent = nullptr);

    QTableWidget *Grid() const { return m_grid; }
    // The selected cells as lines of tab-separated text.
    QString SelectedText() const;

private:
    QTableWidget *m_grid;
};
