#pragma once

// TDataPage, the "Data" page: the rows of one table in a grid that reads them as the user
// scrolls, a filter bar (a column, a comparison and a value the server gets as a parameter),
// sorting by a click on a column header, and editing: off until the user turns it on, every
// change held in the database's transaction until Commit or Rollback.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class TDataGridModel;
class TDatabase;
class TUserInterface;
class TTransactionBar;

// The grid of the Data and Enter SQL pages over model; the model's read errors go to the
// application's error handler.
QTableView *NewDataGrid(QWidget *parent, TDataGridModel *model);

class TDataPage : public QWidget {
    Q_OBJECT

public:
    explicit TDataPage(const QString &settingsKey, QWidget *parent = nullptr);
    ~TDataPage() override;

    // Shows the table's rows (errors go to the error handler and leave the grid empty);
    // nullptr: nothing. Editing is off again.
    void ShowTable(TDatabase *database, const QString &schema, const QString &table);
    // Before the page shows another database or closes: asks about an open transaction.
    bool ConfirmLeave(TUserInterface &ui);
    // Takes the filter bar's column, comparison and value to the server.
    void ApplyFilter();
    // Reads the rows again as the server has them.
    void Reload();
    // The current cell becomes NULL (editing on).
    void SetCurrentToNull();

    TDataGridModel *Model() const { return m_model; }
    QTableView *Grid() const { return m_grid; }
    QCheckBox *EditBox() const { return m_edit; }
    QComboBox *FilterColumn() const { return m_filterColumn; }
    QComboBox *FilterOperator() const { return m_filterOperator; }
    QLineEdit *FilterValue() const { return m_filterValue; }
    TTransactionBar *Transaction() const { return m_transaction; }
    QLabel *RowsLabel() const { return m_rows; }

signals:
    // A long text or binary cell was opened (double click or Enter on it).
    void blobRequested(const QModelIndex &index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillFilterColumns();
    void UpdateRows();
    void HeaderClicked(int section);

    TDatabase *m_database = nullptr;
    TDataGridModel *m_model;
    QTableView *m_grid;
    QCheckBox *m_edit;
    QComboBox *m_filterColumn;
    QComboBox *m_filterOperator;
    QLineEdit *m_filterValue;
    TTransactionBar *m_transaction;
    QLabel *m_rows;
};
