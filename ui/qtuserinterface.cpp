#include "ui/qtuserinterface.h"

#include "ui/errorhandler.h"
#include "ui/helpwindow.h"

#include "config/newodbcdriver.h"
#include "config/saveoptions.h"
#include "config/verinfo.h"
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
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Dialog-bordered: a title and a close button, no minimise or maximise button.
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;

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
QDialogButtonBox *AddButtons(QDialog &dialog, QVBoxLayout *layout, int helpContext,
                             QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok |
                                                                         QDialogButtonBox::Cancel)
{
    if (helpContext != 0)
        buttons |= QDialogButtonBox::Help;
    auto *box = new QDialogButtonBox(buttons, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(box, &QDialogButtonBox::helpRequested, &dialog,
                     [helpContext] { CurrentUI().Help(helpContext); });
    layout->addWidget(box);
    return box;
}

// Runs a form's OK check; an error it raises is reported and keeps the form open.
bool AcceptGuarded(const std::function<bool()> &accept)
{
    try {
        return accept();
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

}  // namespace

QString QtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        QString pattern = parts[i + 1];
        if (pattern.isEmpty())
            pattern = QStringLiteral("*");
        else if (!pattern.contains(QLatin1Char('*')))
            pattern = QStringLiteral("*.") + pattern;
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (label.contains(QLatin1Char('(')))
            label = label.left(label.indexOf(QLatin1Char('('))).trimmed();
        out << QStringLiteral("%1 (%2)").arg(label, pattern);
    }
    return out.join(QStringLiteral(";;"));
}

QWidget *TQtUserInterface::Owner()
{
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
    box.setStandardButtons(buttons ? buttons : QMessageBox::StandardButtons(QMessageBox::Ok));
    for (;;) {
        const int pressed = box.exec();
        if (pressed == QMessageBox::Help) {
            Help(request.HelpContext);
            continue;
        }
        for (const auto &b : kButtons) {
            if (pressed == b.Qt)
                return b.Own;
        }
        return SafeAnswer(request.Buttons);  // closed by the window manager
    }
}

static std::optional<QString> Chosen(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// One file chooser for both directions: the request's filters, default extension and file.
static std::optional<QString> RunFileDialog(QWidget *owner, const TFileRequest &request,
                                            QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(owner, request.Title, request.InitialDir, QtNameFilters(request.Filter));
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen)
        dialog.setFileMode(request.FileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
    else
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
    dialog.setDefaultSuffix(request.DefaultExt);
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return Chosen(dialog.selectedFiles().first());
}

std::optional<QString> TQtUserInterface::OpenFileName(const TFileRequest &request)
{
    return RunFileDialog(Owner(), request, QFileDialog::AcceptOpen);
}

std::optional<QString> TQtUserInterface::SaveFileName(const TFileRequest &request)
{
    return RunFileDialog(Owner(), request, QFileDialog::AcceptSave);
}

std::optional<QString> TQtUserInterface::DirectoryName(const TDirectoryRequest &request)
{
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!request.CanCreate)
        options |= QFileDialog::ReadOnly;
    return Chosen(
        QFileDialog::getExistingDirectory(Owner(), request.Title, request.InitialDir, options));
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
    AddButtons(dialog, layout, 0);
    const int first = (request.Selected < 1 || request.Selected > count) ? 0 : request.Selected - 1;
    if (auto *button = group->button(first)) {
        button->setChecked(true);
        button->setFocus();
        description->setText(request.Options.value(first).Help);
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TInputAnswer{std::max(group->checkedId(), 0) + 1, dontPrompt->isChecked()};
}

std::optional<TSaveOptionAnswer> TQtUserInterface::SaveOptions(const TSaveOptionRequest &request)
{
    QDialog dialog(Owner(), kDialogFlags);
    dialog.setWindowTitle(TSaveOptionForm::Caption);
    auto *layout = new QVBoxLayout(&dialog);
    auto *format = new QGroupBox(TSaveOptionForm::GroupBox1, &dialog);
    auto *formatLayout = new QVBoxLayout(format);
    auto *win31 = new QRadioButton(TSaveOptionForm::Rad16and32, format);
    auto *win32 = new QRadioButton(TSaveOptionForm::Rad32only, format);
    formatLayout->addWidget(win31);
    formatLayout->addWidget(win32);
    (request.SaveWin31 ? win31 : win32)->setChecked(true);
    layout->addWidget(format);
    auto *modes = new QGroupBox(TSaveOptionForm::GroupBox2, &dialog);
    auto *modesLayout = new QVBoxLayout(modes);
    auto *session = new QCheckBox(TSaveOptionForm::ChkSession, modes);
    auto *persistent = new QCheckBox(TSaveOptionForm::ChkPersistent, modes);
    auto *virt = new QCheckBox(TSaveOptionForm::ChkVirtual, modes);
    const TConfigModes mask = TConfigModes::fromInt(request.ViewMask);
    session->setChecked(TSaveOptionForm::SessionChecked(mask));
    persistent->setChecked(TSaveOptionForm::PersistentChecked(mask));
    virt->setChecked(TSaveOptionForm::VirtualChecked(mask));
    modesLayout->addWidget(session);
    modesLayout->addWidget(persistent);
    modesLayout->addWidget(virt);
    layout->addWidget(modes);
    AddButtons(dialog, layout, request.HelpContext);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TSaveOptionAnswer{
        win31->isChecked(),
        TSaveOptionForm::MaskOf(session->isChecked(), persistent->isChecked(), virt->isChecked())
            .toInt()};
}

void TQtUserInterface::VersionInfo(const TVersionInfoRequest &request)
{
    QDialog dialog(Owner(), kDialogFlags);
    dialog.setWindowTitle(TVerInfoForm::Caption);
    auto *layout = new QVBoxLayout(&dialog);
    const int columns = request.Rows.isEmpty() ? 0 : request.Rows.first().size();
    auto *grid = new QTableWidget(std::max<int>(request.Rows.size() - 1, 0), columns, &dialog);
    if (!request.Rows.isEmpty())
        grid->setHorizontalHeaderLabels(request.Rows.first());
    for (int r = 1; r < request.Rows.size(); ++r) {
        for (int c = 0; c < columns; ++c)
            grid->setItem(r - 1, c, new QTableWidgetItem(request.Rows[r].value(c)));
    }
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    for (int c = 0; c < columns && c < int(std::size(TVerInfoForm::ColumnWidths)); ++c)
        grid->setColumnWidth(c, TVerInfoForm::ColumnWidths[c]);
    grid->verticalHeader()->setDefaultSectionSize(TVerInfoForm::RowHeight);
    grid->setMinimumSize(TVerInfoForm::ClientWidth - 20, TVerInfoForm::ClientHeight - 60);
    layout->addWidget(grid);
    AddButtons(dialog, layout, request.HelpContext, QDialogButtonBox::Ok);
    dialog.exec();
}

std::optional<TNewOdbcDriverAnswer>
TQtUserInterface::NewOdbcDriver(const TNewOdbcDriverRequest &request)
{
    const TNewDriverForm form(request.Drivers);
    QDialog dialog(Owner(), kDialogFlags);
    dialog.setWindowTitle(TNewDriverForm::Caption);
    auto *layout = new QVBoxLayout(&dialog);
    const auto group = [&](const QString &caption, QWidget *content) {
        auto *box = new QGroupBox(caption, &dialog);
        auto *boxLayout = new QVBoxLayout(box);
        content->setParent(box);
        boxLayout->addWidget(content);
        layout->addWidget(box);
    };
    auto *name = new QLineEdit(&dialog);
    group(TNewDriverForm::GroupBox1, name);
    auto *drivers = new QComboBox(&dialog);
    drivers->addItems(form.DriverNames());
    group(TNewDriverForm::GroupBox2, drivers);
    auto *sources = new QListWidget(&dialog);
    sources->setSelectionMode(QAbstractItemView::MultiSelection);
    group(TNewDriverForm::GroupBox3, sources);
    auto fill = [&](int index) {
        sources->clear();
        sources->addItems(form.DataSourcesOf(index));
    };
    QObject::connect(drivers, &QComboBox::currentIndexChanged, &dialog, fill);
    fill(drivers->currentIndex());
    auto *box = AddButtons(dialog, layout, request.HelpContext);
    QObject::disconnect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    TNewOdbcDriverAnswer answer;
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        answer.DriverName = name->text();
        answer.OdbcDriver = drivers->currentText();
        answer.DataSources.clear();
        for (int i = 0; i < sources->count(); ++i) {
            if (sources->item(i)->isSelected())
                answer.DataSources << sources->item(i)->text();
        }
        if (!request.Accept || AcceptGuarded([&] { return request.Accept(answer); }))
            dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return answer;
}

std::optional<QString> TQtUserInterface::NewAlias(const TNewAliasRequest &request)
{
    QDialog dialog(Owner(), kDialogFlags);
    dialog.setWindowTitle(QStringLiteral("New Database Alias"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *group = new QGroupBox(QStringLiteral("Database Driver Name"), &dialog);
    auto *groupLayout = new QVBoxLayout(group);
    auto *list = new QComboBox(group);
    list->addItems(request.DriverNames);
    groupLayout->addWidget(list);
    layout->addWidget(group);
    AddButtons(dialog, layout, request.HelpContext);
    list->setFocus();
    if (dialog.exec() != QDialog::Accepted || list->currentText().isEmpty())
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
    groupLayout->addWidget(edit);
    layout->addWidget(group);
    auto *box = AddButtons(dialog, layout, request.HelpContext);
    QObject::disconnect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QString name;
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        name = edit->text();
        const bool ok = !request.Accept || AcceptGuarded([&] { return request.Accept(name); });
        edit->setText(name);
        if (ok)
            dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return name;
}

void TQtUserInterface::About()
{
    QDialog dialog(Owner(), kDialogFlags);
    dialog.setObjectName(QStringLiteral("AboutDbExplorer"));
    dialog.setWindowTitle(QStringLiteral("About MYR Administrator"));
    auto *layout = new QVBoxLayout(&dialog);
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
    AddButtons(dialog, layout, 0, QDialogButtonBox::Ok);
    dialog.exec();
}

void TQtUserInterface::BeginWait()
{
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

void TQtUserInterface::Help(int helpContext)
{
    THelpWindow::Instance()->ShowContext(helpContext);
}
