/*
 * Builds the bar that shows and ends a database's transaction: an isolation box kept in the user
 * hive, a state label, and Commit and Rollback both as buttons and as menu actions, all four
 * leading to End. Begin opens a transaction at the chosen level only when none is open. End
 * commits or rolls back through Guarded and emits ended only when that went through. Update alone
 * sets the label, enables Commit and Rollback and locks the isolation box, so it must run after
 * anything that may open or end the database's transaction.
 */
#include "ui/transactionbar.h"

#include "ui/errorhandler.h"
#include "ui/windowsettings.h"

#include "databases/db.h"
#include "shell/database.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Read by the constructor and written on each user choice, under the "ZaVForm" section of the
// settings key.
const QString kIsolationSetting = QStringLiteral("Data.Isolation");

}  // namespace

TTransactionBar::TTransactionBar(const QString &settingsKey, QWidget *parent)
    : QWidget(parent), m_settingsKey(settingsKey)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("&Isolation:"), this);
    m_isolation = new QComboBox(this);
    m_isolation->setObjectName(QStringLiteral("IsolationBox"));
    // Each item carries its DBIISO_ level as user data, so Isolation and SetIsolation deal in
    // levels and never in item positions.
    const struct {
        const char *Caption;
        int Level;
    } levels[] = {{"Driver's default", DBIISO_DEFAULT},
                  {"Read uncommitted", DBIISO_READUNCOMMITTED},
                  {"Read committed", DBIISO_READCOMMITTED},
                  {"Repeatable read", DBIISO_REPEATABLEREAD},
                  {"Serializable", DBIISO_SERIALIZABLE}};
    for (const auto &level : levels)
        m_isolation->addItem(QString::fromLatin1(level.Caption), level.Level);
    label->setBuddy(m_isolation);
    // A stored level that is not in the list falls back to the first item through SetIsolation.
    SetIsolation(TSettingsSection(m_settingsKey, QStringLiteral("ZaVForm"), false)
                     .ReadInt(kIsolationSetting, DBIISO_DEFAULT));
    // activated is emitted only for a user's choice, so the SetIsolation call above does not write
    // the setting back.
    connect(m_isolation, &QComboBox::activated, this, [this] {
        TSettingsSection(m_settingsKey, QStringLiteral("ZaVForm"), true)
            .WriteInt(kIsolationSetting, Isolation());
    });
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("TransactionState"));
    m_commit = new QPushButton(QStringLiteral("Co&mmit"), this);
    m_commit->setObjectName(QStringLiteral("CommitButton"));
    m_rollback = new QPushButton(QStringLiteral("R&ollback"), this);
    m_rollback->setObjectName(QStringLiteral("RollbackButton"));
    m_commitAction = new QAction(QStringLiteral("Co&mmit"), this);
    m_commitAction->setObjectName(QStringLiteral("CommitItem"));
    m_rollbackAction = new QAction(QStringLiteral("R&ollback"), this);
    m_rollbackAction->setObjectName(QStringLiteral("RollbackItem"));
    connect(m_commit, &QPushButton::clicked, this, &TTransactionBar::Commit);
    connect(m_rollback, &QPushButton::clicked, this, &TTransactionBar::Rollback);
    connect(m_commitAction, &QAction::triggered, this, &TTransactionBar::Commit);
    connect(m_rollbackAction, &QAction::triggered, this, &TTransactionBar::Rollback);
    layout->addWidget(label);
    layout->addWidget(m_isolation);
    layout->addWidget(m_state, 1);
    layout->addWidget(m_commit);
    layout->addWidget(m_rollback);
    // With no database yet this shows no transaction and disables Commit and Rollback.
    Update();
}

void TTransactionBar::SetDatabase(TDatabase *database)
{
    m_database = database;
    Update();
}

int TTransactionBar::Isolation() const
{
    return m_isolation->currentData().toInt();
}

void TTransactionBar::SetIsolation(int level)
{
    const int at = m_isolation->findData(level);
    // findData gives -1 for a level not offered; a stored 99, for example, selects index 0, the
    // driver's default.
    m_isolation->setCurrentIndex(at >= 0 ? at : 0);
}

void TTransactionBar::Begin()
{
    // A second Begin leaves an open transaction and its level alone; a driver's refusal is not
    // caught here and reaches the caller.
    if (m_database && !m_database->InTransaction())
        m_database->StartTransaction(static_cast<uint16_t>(Isolation()));
    Update();
}

void TTransactionBar::End(bool commit)
{
    if (!m_database || !m_database->InTransaction())
        return;
    // done reflects what Guarded returns for the commit or rollback, and ended is emitted only
    // when it is true.
    const bool done = Guarded([&] {
        if (commit)
            m_database->Commit();
        else
            m_database->Rollback();
    });
    // Runs whether or not the call went through, since the label must show what the database
    // reports now.
    Update();
    if (done)
        emit ended(commit);
}

void TTransactionBar::Commit()
{
    End(true);
}

void TTransactionBar::Rollback()
{
    End(false);
}

bool TTransactionBar::ConfirmLeave(TUserInterface &ui)
{
    // Nothing to ask without an open transaction, so leaving is allowed at once.
    if (!m_database || !m_database->InTransaction())
        return true;
    bool left = false;
    // left stays false when ConfirmEndTransaction throws, so a failed commit keeps the user where
    // they are.
    Guarded([&] { left = ConfirmEndTransaction(ui, *m_database); });
    Update();
    return left;
}

void TTransactionBar::Update()
{
    const bool open = m_database && m_database->InTransaction();
    m_state->setText(open ? QStringLiteral("Transaction open") : QString());
    m_state->setToolTip(open ? QStringLiteral("Changes are held until Commit or Rollback")
                             : QString());
    // The buttons and the context-menu actions always share one enabled state.
    for (QWidget *w : {static_cast<QWidget *>(m_commit), static_cast<QWidget *>(m_rollback)})
        w->setEnabled(open);
    m_commitAction->setEnabled(open);
    m_rollbackAction->setEnabled(open);
    // The level applies to the next Begin, so it cannot be changed while a transaction is open.
    m_isolation->setEnabled(!open);
}
