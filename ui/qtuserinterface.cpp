/*
 * Implements the application's user-interface requests with Qt widgets. These are message boxes,
 * file and directory choosers, several question dialogs, the about box, lock-wait progress, the
 * wait cursor, beep and help. Each dialog is built on the stack, parented to the active window and
 * run through RunModal. Dialogs that return an answer give an empty optional when not accepted,
 * except the choosers, whose result comes from the chooser itself. Help buttons reach the shared
 * help window through Help. The lock-wait progress dialog is the only state kept between calls: it
 * is created once a wait has lasted long enough and dropped when a request says the wait ended.
 */
#include "ui/qtuserinterface.h"

#include "ui/datasourcedialog.h"
#include "ui/dialogparts.h"
#include "ui/errorhandler.h"
#include "ui/filechooser.h"
#include "ui/helpwindow.h"
#include "ui/labelledcombobox.h"
#include "ui/logindialog.h"
#include "ui/newdriverdialog.h"
#include "ui/saveoptiondialog.h"
#include "ui/verinfodialog.h"

#include "databases/inputreq.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// Both building a message box and reading the pressed button walk this table, so a button not
// listed can be neither shown nor returned.
struct ButtonMap {
    TMsgButton Own;
    QMessageBox::StandardButton Qt;
};
constexpr ButtonMap kButtons[] = {
    {TMsgButton::Ok, QMessageBox::Ok},         {TMsgButton::Cancel, QMessageBox::Cancel},
    {TMsgButton::Yes, QMessageBox::Yes},       {TMsgButton::No, QMessageBox::No},
    {TMsgButton::Abort, QMessageBox::Abort},   {TMsgButton::Retry, QMessageBox::Retry},
    {TMsgButton::Ignore, QMessageBox::Ignore}, {TMsgButton::Help, QMessageBox::Help},
};

// None, and any value not listed, gives no icon.
QMessageBox::Icon QtIcon(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Confirmation:
        return QMessageBox::Question;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A dialog with OK, Cancel and, when a help context is given, Help.
QDialogButtonBox *AddButtons(QDialog &dialog, QVBoxLayout *layout, THelpContext helpContext,
                             QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok |
                                                                         QDialogButtonBox::Cancel)
{
    // Help is added only when a context is given; its click shows that context's help without
    // closing the dialog, because a help-role button emits neither accepted nor rejected.
    if (helpContext != THelpContext::None)
        buttons |= QDialogButtonBox::Help;
    auto *box = new QDialogButtonBox(buttons, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(box, &QDialogButtonBox::helpRequested, &dialog,
                     [helpContext] { CurrentUI().Help(helpContext); });
    layout->addWidget(box);
    // Returned so a caller can rewire accepted, as SaveAs does.
    return box;
}

}  // namespace

int TQtUserInterface::RunModal(QDialog &dialog)
{
    // Modal for its own window only: the help window stays usable while a question is open.
    dialog.setWindowModality(Qt::WindowModal);
    // For a message box exec returns the pressed standard button; for other dialogs, the accept or
    // reject code.
    return dialog.exec();
}

QWidget *TQtUserInterface::Owner()
{
    // Null when no window of the application is active, leaving the dialog without a parent.
    return QApplication::activeWindow();
}

TMsgButton TQtUserInterface::MessageBox(const TMessageRequest &request)
{
    QMessageBox box(QtIcon(request.Icon), request.Caption, request.Text, QMessageBox::NoButton,
                    Owner());
    QMessageBox::StandardButtons buttons;
    for (const auto &b : kButtons) {
        if (HasButton(request.Buttons, b.Own))
            buttons |= b.Qt;
    }
    box.setInformativeText(request.Details);
    // If no known button was requested, a single OK is shown so the box can still be closed.
    box.setStandardButtons(buttons ? buttons : QMessageBox::StandardButtons(QMessageBox::Ok));
    // Captions are applied only to buttons on the box; a caption for an absent button is ignored.
    for (const TMsgButtonText &caption : request.ButtonTexts) {
        for (const auto &b : kButtons) {
            if (b.Own == caption.Button && box.button(b.Qt))
                box.button(b.Qt)->setText(caption.Text);
        }
    }
    // Help opens the help window in front and leaves the question open: closing and showing
    // the box again would raise its window over the help.
    if (QAbstractButton *help = box.button(QMessageBox::Help)) {
        // The box's own handling of Help is removed, so a Help click does not end exec.
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(help, &QAbstractButton::clicked, &box,
                         [this, context = request.HelpContext] { Help(context); });
    }
    const int pressed = RunModal(box);
    // Help is skipped so it is never the answer; any code not in the table falls through to
    // SafeAnswer over the requested buttons.
    for (const auto &b : kButtons) {
        if (pressed == b.Qt && b.Qt != QMessageBox::Help)
            return b.Own;
    }
    return SafeAnswer(request.Buttons);  // closed by the window manager
}

std::optional<QString> TQtUserInterface::OpenFileName(const TFileRequest &request)
{
    // The exec code is ignored; Chosen alone gives the result.
    TFileChooser chooser(request, QFileDialog::AcceptOpen, Owner());
    RunModal(chooser);
    return chooser.Chosen();
}

std::optional<QString> TQtUserInterface::SaveFileName(const TFileRequest &request)
{
    TFileChooser chooser(request, QFileDialog::AcceptSave, Owner());
    RunModal(chooser);
    return chooser.Chosen();
}

std::optional<QString> TQtUserInterface::DirectoryName(const TDirectoryRequest &request)
{
    TFileChooser chooser(request, Owner());
    RunModal(chooser);
    return chooser.Chosen();
}

std::optional<TInputAnswer> TQtUserInterface::InputRequest(const TInputRequest &request)
{
    QDialog dialog(Owner(), kDialogFlags);
    dialog.setWindowTitle(TInputReqDialog::Caption);
    auto *layout = new QVBoxLayout(&dialog);
    auto *message = new QLabel(request.Message, &dialog);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto *group = new QButtonGroup(&dialog);
    auto *description = new QLabel(&dialog);
    description->setWordWrap(true);
    // At most four options become radio buttons, with ids 0 to 3 matching option positions.
    const int count = std::min<int>(request.Options.size(), 4);
    for (int i = 0; i < count; ++i) {
        auto *radio = new QRadioButton(request.Options[i].Keyword, &dialog);
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addWidget(description);
    QObject::connect(group, &QButtonGroup::idClicked, &dialog,
                     [&](int id) { description->setText(request.Options.value(id).Help); });
    auto *dontPrompt = new QCheckBox(TInputReqDialog::DontPrompt, &dialog);
    dontPrompt->setChecked(request.DontPromptAgain);
    layout->addWidget(dontPrompt);
    AddButtons(dialog, layout, THelpContext::None);
    // Wrapped labels get the height their text needs at the width they are given, the
    // description that of its longest help: the dialog grows to show every word whichever
    // option is chosen.
    const int textWidth = message->fontMetrics().averageCharWidth() * 64;
    message->setMinimumWidth(textWidth);
    message->setMinimumHeight(message->heightForWidth(textWidth));
    int helpHeight = 0;
    // Each option's help is measured at that width and the tallest height kept.
    for (int i = 0; i < count; ++i) {
        description->setText(request.Options[i].Help);
        helpHeight = std::max(helpHeight, description->heightForWidth(textWidth));
    }
    description->setMinimumHeight(helpHeight);
    // Cleared after measuring; the chosen option's help is set below.
    description->clear();
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Selected is one-based; 0, a negative number or one beyond the offered options picks the
    // first, e.g. Selected 3 with two options checks id 0.
    const int first = (request.Selected < 1 || request.Selected > count) ? 0 : request.Selected - 1;
    // With no options there is no button, and nothing is checked.
    if (auto *button = group->button(first)) {
        button->setChecked(true);
        button->setFocus();
        description->setText(request.Options.value(first).Help);
    }
    if (RunModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    // Back to one-based: checkedId is -1 when nothing is checked, raised to 0, so the answer is
    // always at least 1.
    return TInputAnswer{std::max(group->checkedId(), 0) + 1, dontPrompt->isChecked()};
}

std::optional<TSaveOptionAnswer> TQtUserInterface::SaveOptions(const TSaveOptionRequest &request)
{
    TSaveOptionDialog dialog(request, Owner());
    if (RunModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.Answer();
}

void TQtUserInterface::VersionInfo(const TVersionInfoRequest &request)
{
    TVerInfoDialog dialog(request, Owner());
    RunModal(dialog);
}

std::optional<TNewOdbcDriverAnswer>
TQtUserInterface::NewOdbcDriver(const TNewOdbcDriverRequest &request)
{
    TNewDriverDialog dialog(request, Owner());
    if (RunModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.Answer();
}

std::optional<TDataSource> TQtUserInterface::DataSource(const TDataSourceRequest &request)
{
    TDataSourceDialog dialog(request, Owner());
    if (RunModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.Answer();
}

std::optional<TLoginAnswer> TQtUserInterface::Login(const TLoginRequest &request)
{
    TLoginDialog dialog(request, Owner());
    if (RunModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.Answer();
}

std::optional<QString> TQtUserInterface::NewAlias(const TNewAliasRequest &request)
{
    QDialog dialog(Owner(), kDialogFlags);
    dialog.setWindowTitle(QStringLiteral("New Database Alias"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *group = new QGroupBox(QStringLiteral("Database Driver Name"), &dialog);
    auto *groupLayout = new QVBoxLayout(group);
    auto *list = new TLabelledComboBox(group->title(), group);
    list->setObjectName(QStringLiteral("DriverNameList"));
    list->addItems(request.DriverNames);
    groupLayout->addWidget(list);
    layout->addWidget(group);
    AddButtons(dialog, layout, request.HelpContext);
    list->setFocus();
    // An empty driver name is answered like Cancel.
    if (RunModal(dialog) != QDialog::Accepted || list->currentText().isEmpty())
        return std::nullopt;
    return list->currentText();
}

std::optional<QString> TQtUserInterface::SaveAs(const TSaveAsRequest &request)
{
    QDialog dialog(Owner(), kDialogFlags);
    dialog.setWindowTitle(QStringLiteral("Save %1 as").arg(request.ObjectName));
    auto *layout = new QVBoxLayout(&dialog);
    auto *group = new QGroupBox(QStringLiteral("New Name"), &dialog);
    auto *groupLayout = new QVBoxLayout(group);
    auto *edit = new QLineEdit(request.ObjectName, group);
    edit->selectAll();  // typing replaces the name
    groupLayout->addWidget(edit);
    layout->addWidget(group);
    auto *box = AddButtons(dialog, layout, request.HelpContext);
    // The standard accept is replaced so the name is checked before the dialog closes.
    QObject::disconnect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QString name;
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        name = edit->text();
        // Without an Accept callback any name is taken; otherwise the callback runs through
        // AcceptGuarded, and only a true result closes the dialog, which otherwise stays open for
        // another try.
        const bool ok = !request.Accept || AcceptGuarded([&] { return request.Accept(name); });
        // The edit line is set to name after every check, whatever its result.
        edit->setText(name);
        if (ok)
            dialog.accept();
    });
    if (RunModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    // The name read on the accepted click.
    return name;
}

void TQtUserInterface::About()
{
    QDialog dialog(Owner(), kDialogFlags);
    dialog.setObjectName(QStringLiteral("AboutDbExplorer"));
    dialog.setWindowTitle(QStringLiteral("About MYR Administrator"));
    auto *layout = new QVBoxLayout(&dialog);
    // The layout fixes the dialog at its contents' size, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *panel = new QFrame(&dialog);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *panelLayout = new QHBoxLayout(panel);
    auto *icon = new QLabel(panel);
    icon->setPixmap(QIcon(QStringLiteral(":/images/l_zav_db.png")).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    panelLayout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    auto *product = new QLabel(QStringLiteral("MYR Administrator"), panel);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont big = product->font();
    big.setBold(true);
    // E.g. a 10-point default becomes 14 points.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    product->setFont(big);
    auto *version = new QLabel(QStringLiteral("Version 5.01"), panel);
    version->setObjectName(QStringLiteral("Version"));
    auto *about = new QLabel(
        QStringLiteral(
            "Administers the aliases, drivers and system settings\nof the MYR database engine."),
        panel);
    texts->addWidget(product);
    texts->addWidget(version);
    texts->addSpacing(8);
    texts->addWidget(about);
    panelLayout->addLayout(texts);
    layout->addWidget(panel);
    AddButtons(dialog, layout, THelpContext::None, QDialogButtonBox::Ok);
    RunModal(dialog);
}

TQtUserInterface::TQtUserInterface() = default;
TQtUserInterface::~TQtUserInterface() = default;

bool TQtUserInterface::LockWait(const TLockWaitRequest &request)
{
    // An ended wait deletes the dialog and returns true, since there is nothing left to cancel.
    if (request.Ended) {
        m_lockWait.reset();
        return true;
    }
    if (!m_lockWait) {
        // Until the dialog shows, no events run: nothing may start another save meanwhile.
        if (request.WaitedMs < LockWaitShownAfterMs)
            return true;
        m_lockWait = std::make_unique<QProgressDialog>(Owner());
        m_lockWait->setWindowTitle(LockWaitCaption);
        // Application-modal, so no other window takes input while events are processed below.
        m_lockWait->setWindowModality(Qt::ApplicationModal);
        m_lockWait->setCancelButtonText(QStringLiteral("Cancel"));
        m_lockWait->setAutoClose(false);
        // With auto close and auto reset off, reaching the maximum neither hides the dialog nor
        // clears wasCanceled; only an ended request removes it.
        m_lockWait->setAutoReset(false);
        m_lockWait->setMinimumDuration(0);
        // The range comes from the first shown request's limit, clamped to int; e.g. a zero or
        // negative LimitMs gives a range of 0 to 0.
        m_lockWait->setRange(0, int(std::clamp<qint64>(request.LimitMs, 0, INT_MAX)));
        m_lockWait->show();
    }
    m_lockWait->setLabelText(request.Text());
    // Clamped to the maximum, so a wait past its limit shows a full bar.
    m_lockWait->setValue(int(std::clamp<qint64>(request.WaitedMs, 0, m_lockWait->maximum())));
    // Runs pending events for up to 50 ms so the dialog paints and a Cancel click is noticed.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // False once the user has cancelled, and on every later call until an ended request drops the
    // dialog.
    return !m_lockWait->wasCanceled();
}

void TQtUserInterface::BeginWait()
{
    // Override cursors stack, so each BeginWait needs a matching EndWait to restore the previous
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQtUserInterface::EndWait()
{
    QApplication::restoreOverrideCursor();
}

void TQtUserInterface::Beep()
{
    QApplication::beep();
}

void TQtUserInterface::Help(THelpContext helpContext)
{
    THelpWindow::Instance()->ShowContext(helpContext);
}
