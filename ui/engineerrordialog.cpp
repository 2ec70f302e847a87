/*
 * Implements the single engine-error dialog: a message row with an icon, a Details and OK row, and
 * a collapsible panel that steps through the error's entries. Install creates the instance kept in
 * g_instance, Instance hands it to the error handler and Uninstall destroys it. ShowError keeps a
 * pointer to the error only for the length of exec, and ShowEntry reads it, clamps the index and
 * refreshes the fields. Every path through ShowEntry and ToggleDetails ends in
 * UpdateDefaultButton, which makes Next or OK the default button.
 */
#include "ui/engineerrordialog.h"

#include "shell/dbengineerror.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

// Owns the one dialog; it has no parent widget, so this pointer alone frees it.
std::unique_ptr<TDbEngineErrorDlg> g_instance;

QLineEdit *ReadOnlyField(QWidget *parent, const QString &accessibleName)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    // Read-only and never given keyboard focus.
    field->setFocusPolicy(Qt::NoFocus);
    field->setAccessibleName(accessibleName);
    return field;
}

}  // namespace

void TDbEngineErrorDlg::Install()
{
    // A second Install keeps the dialog that already exists.
    if (!g_instance)
        g_instance.reset(new TDbEngineErrorDlg);
}

void TDbEngineErrorDlg::Uninstall()
{
    g_instance.reset();
}

TDbEngineErrorDlg *TDbEngineErrorDlg::Instance()
{
    return g_instance.get();
}

QString TDbEngineErrorDlg::CategoryText(quint16 code)
{
    // A positive field width pads on the left: 0x0105 gives "[$ 1] [$ 5]", 0x3AFF gives "[$3A]
    // [$FF]".
    return QStringLiteral("[$%1] [$%2]")
        .arg(QString::number(code >> 8, 16).toUpper(), 2, QLatin1Char(' '))
        .arg(QString::number(code & 0xFF, 16).toUpper(), 2, QLatin1Char(' '));
}

TDbEngineErrorDlg::TDbEngineErrorDlg()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("DbEngineErrorDlg"));
    setWindowTitle(QStringLiteral("Database Engine Error"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    // The dialog follows its layout's size, so showing or hiding the details panel grows or
    // shrinks it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *basic = new QWidget(this);
    auto *basicLayout = new QHBoxLayout(basic);
    auto *icon = new QLabel(basic);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    basicLayout->addWidget(icon);
    m_message = new QLabel(basic);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(300);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    basicLayout->addWidget(m_message, 1);
    layout->addWidget(basic);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_detailsCaption = QStringLiteral("&Details");
    m_details = new QPushButton(m_detailsCaption, this);
    m_details->setObjectName(QStringLiteral("DetailsBtn"));
    // Not auto-default, so a button taking focus does not become the default; UpdateDefaultButton
    // alone picks it.
    m_details->setAutoDefault(false);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_ok->setAutoDefault(false);
    buttons->addWidget(m_details);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);

    m_detailsPanel = new QWidget(this);
    auto *grid = new QGridLayout(m_detailsPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *codeLabel = new QLabel(QStringLiteral("MYR Error:"), m_detailsPanel);
    m_code = ReadOnlyField(m_detailsPanel, QStringLiteral("Error code"));
    m_code->setObjectName(QStringLiteral("DbiCode"));
    m_category = ReadOnlyField(m_detailsPanel, QStringLiteral("Category and code"));
    m_category->setObjectName(QStringLiteral("DbiSubCode"));
    m_serverLabel = new QLabel(QStringLiteral("Server Error:"), m_detailsPanel);
    m_serverLabel->setObjectName(QStringLiteral("NativeLabel"));
    m_native = ReadOnlyField(m_detailsPanel, QStringLiteral("Server error"));
    m_native->setObjectName(QStringLiteral("NativeResult"));
    m_entryText = new QPlainTextEdit(m_detailsPanel);
    m_entryText->setObjectName(QStringLiteral("DbMessageText"));
    m_entryText->setAccessibleName(QStringLiteral("Entry message"));
    m_entryText->setReadOnly(true);
    m_entryText->setFixedHeight(60);
    m_back = new QPushButton(QStringLiteral("< &Back"), m_detailsPanel);
    m_back->setObjectName(QStringLiteral("BackBtn"));
    m_next = new QPushButton(QStringLiteral("Next >"), m_detailsPanel);
    m_next->setObjectName(QStringLiteral("NextBtn"));
    grid->addWidget(codeLabel, 0, 0);
    grid->addWidget(m_code, 0, 1);
    grid->addWidget(m_category, 0, 2);
    grid->addWidget(m_serverLabel, 1, 0);
    grid->addWidget(m_native, 1, 1);
    grid->addWidget(m_entryText, 2, 0, 1, 3);
    auto *nav = new QHBoxLayout;
    nav->addStretch();
    nav->addWidget(m_back);
    nav->addWidget(m_next);
    grid->addLayout(nav, 3, 0, 1, 3);
    codeLabel->setBuddy(m_code);
    m_serverLabel->setBuddy(m_native);
    layout->addWidget(m_detailsPanel);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // Opening the panel always starts again at the first entry.
    connect(m_details, &QPushButton::clicked, this, [this] {
        ToggleDetails();
        if (DetailsShown())
            ShowEntry(0);
    });
    // ShowEntry clamps, so these never step past either end.
    connect(m_back, &QPushButton::clicked, this, [this] { ShowEntry(m_index - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { ShowEntry(m_index + 1); });
    // The dialog opens collapsed.
    ToggleDetails();
}

bool TDbEngineErrorDlg::DetailsShown() const
{
    // isHidden rather than isVisible: the answer holds even before the dialog itself is shown.
    return !m_detailsPanel->isHidden();
}

void TDbEngineErrorDlg::ToggleDetails()
{
    if (DetailsShown()) {
        m_detailsPanel->hide();
        // Collapsed, the caption ends in ">>"; open, it starts with "<<".
        m_details->setText(QStringLiteral("%1 >>").arg(m_detailsCaption));
    } else {
        m_detailsPanel->show();
        m_details->setText(QStringLiteral("<< %1").arg(m_detailsCaption));
    }
    UpdateDefaultButton();
}

void TDbEngineErrorDlg::UpdateDefaultButton()
{
    const bool next = DetailsShown() && m_next->isEnabled();
    m_next->setDefault(next);
    m_ok->setDefault(!next);
}

void TDbEngineErrorDlg::reject()
{
    accept();
}

void TDbEngineErrorDlg::ShowEntry(int index)
{
    const int count = m_error ? m_error->ErrorCount() : 0;
    // Runs on both returns below, after the buttons' enabled state has been set.
    auto defaultButton = qScopeGuard([this] { UpdateDefaultButton(); });
    if (count == 0) {
        m_back->setEnabled(false);
        m_next->setEnabled(false);
        return;
    }
    // With three entries, 5 becomes 2 and -1 becomes 0.
    m_index = std::clamp(index, 0, count - 1);
    const TDBError &entry = m_error->Errors(m_index);
    m_back->setEnabled(m_index > 0);
    m_next->setEnabled(m_index < count - 1);
    m_entryText->setPlainText(entry.Message);
    m_code->setText(QString::number(entry.ErrorCode));
    m_category->setText(CategoryText(entry.ErrorCode));
    // A server error of 0 greys the label and leaves the field empty.
    m_serverLabel->setEnabled(entry.NativeError != 0);
    m_native->setText(entry.NativeError != 0 ? QString::number(entry.NativeError) : QString());
}

int TDbEngineErrorDlg::ShowError(const EDBEngineError &error)
{
    m_error = &error;
    m_message->setText(error.Message());
    // While collapsed, the fields keep the previous error's entry until Details calls
    // ShowEntry(0).
    m_index = 0;
    if (DetailsShown())
        ShowEntry(0);
    // The focus starts on a button the user sees: Enter closes the dialog or shows the next
    // entry.
    (m_next->isDefault() ? m_next : m_ok)->setFocus();
    const int result = exec();
    // Cleared once exec returns, so IsShowingError is true only during the modal loop and the
    // pointer to the caller's error is not kept.
    m_error = nullptr;
    return result;
}
