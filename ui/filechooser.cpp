/*
 * Builds the program's open, save and directory choosers on Qt's non-native QFileDialog from a
 * TFileRequest or a TDirectoryRequest. The constructors turn the request into dialog settings,
 * then size the dialog and widen its detail list. accept is overridden to check a path that must
 * exist and to let a typed name of a missing folder through. Callers run the dialog and then read
 * Chosen, which gives nothing unless the dialog was accepted.
 */
#include "ui/filechooser.h"

#include "framework/userinterface.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

namespace {

// Room for the detail columns without cutting dates and types.
constexpr QSize kDefaultSize(720, 440);

// Where a chooser starts: the directory asked for, or the nearest folder above it that
// exists (a setting may name a folder that is gone or not made yet).
QString StartDirectory(const QString &wanted)
{
    // An empty wish leaves the directory to QFileDialog. Otherwise a relative path is taken
    // against the current directory, and missing steps are dropped: "/data/old/sub" with only
    // "/data" present gives "/data". At the root the parent equals the path and the loop stops.
    if (wanted.isEmpty())
        return wanted;
    QString path = QDir::cleanPath(QFileInfo(wanted).absoluteFilePath());
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

bool HasWildcard(const QString &name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// The detail list: the name takes the room left by the other columns, which fit their texts.
void FitDetailColumns(QFileDialog &chooser)
{
    // Looks up the list by the object name it has inside Qt's own dialog. Without such a view the
    // columns stay as they are.
    auto *tree = chooser.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!tree)
        return;
    QHeaderView *header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// The default size, kept inside a small screen.
void SizeToScreen(QWidget &chooser)
{
    // The bound is the available area less 40 by 80 pixels. On an available 800 by 480 the bound
    // is 760 by 400, so the chooser opens at 720 by 400. With no screen the default stands.
    const QScreen *screen = chooser.parentWidget() ? chooser.parentWidget()->screen()
                                                   : QGuiApplication::primaryScreen();
    QSize size = kDefaultSize;
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
    chooser.resize(size);
}

}  // namespace

QString QtNameFilters(const QString &filter)
{
    // Label and pattern come in pairs, and an odd last part is dropped. A pattern without '*' gets
    // "*." in front ("txt" gives "*.txt"), an empty one becomes "*", and ';' turns into Qt's
    // space. The label's own "(...)" is cut, so "Text (*.txt)|*.txt" gives "Text (*.txt)" and not
    // the pattern twice.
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

TFileChooser::TFileChooser(const TFileRequest &request, AcceptMode mode, QWidget *parent)
    : QFileDialog(parent, request.Title, QString(), QtNameFilters(request.Filter))
{
    setObjectName(QStringLiteral("FileChooser"));
    setOption(DontUseNativeDialog);
    setDirectory(StartDirectory(request.InitialDir));
    setAcceptMode(mode);
    if (request.Title.isEmpty())
        setWindowTitle(mode == AcceptOpen ? tr("Open") : tr("Save As"));
    // Opening allows a missing file only when the request does. Saving always takes a new name,
    // and it asks before overwriting only when OverwritePrompt is set.
    if (mode == AcceptOpen) {
        setFileMode(request.FileMustExist ? ExistingFile : AnyFile);
    } else {
        setFileMode(AnyFile);
        setOption(DontConfirmOverwrite, !request.OverwritePrompt);
    }
    m_pathMustExist = request.PathMustExist;
    setDefaultSuffix(request.DefaultExt);
    // A name with wildcards only repeats the filter ("*.mdb"): the list shows it already.
    if (!request.FileName.isEmpty() && !HasWildcard(request.FileName))
        selectFile(request.FileName);
    if (request.ShowHelp || request.HelpContext != THelpContext::None)
        AddHelpButton(request.HelpContext);
    FitDetailColumns(*this);
    SizeToScreen(*this);
}

TFileChooser::TFileChooser(const TDirectoryRequest &request, QWidget *parent)
    : QFileDialog(parent, request.Title)
{
    setObjectName(QStringLiteral("DirectoryChooser"));
    setOption(DontUseNativeDialog);
    setFileMode(Directory);
    setOption(ShowDirsOnly);
    setDirectory(StartDirectory(request.InitialDir));
    // Without creating, the chooser offers no "New Folder" either.
    setOption(ReadOnly, !request.CanCreate);
    m_newDirectory = request.CanCreate;
    if (request.HelpContext != THelpContext::None)
        AddHelpButton(request.HelpContext);
    FitDetailColumns(*this);
    SizeToScreen(*this);
}

void TFileChooser::AddHelpButton(THelpContext helpContext)
{
    // The button joins the dialog's own button box; if none is found, no help is offered. The
    // context is captured by value, so the request need not outlive the chooser.
    auto *box = findChild<QDialogButtonBox *>();
    if (!box)
        return;
    QPushButton *help = box->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("BtnHelp"));
    help->setAutoDefault(false);
    connect(box, &QDialogButtonBox::helpRequested, this,
            [helpContext] { CurrentUI().Help(helpContext); });
}

void TFileChooser::accept()
{
    // An empty selection keeps the dialog open. In directory mode, a new folder name closes it
    // through QDialog::accept, which skips QFileDialog's own handling. A file whose name and
    // folder are both missing, when the path must exist, warns and keeps the dialog open.
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    const QFileInfo first(files.first());
    if (fileMode() == Directory) {
        // A typed name of a folder that does not exist yet is taken as it is.
        if (m_newDirectory && !first.exists()) {
            m_typedDirectory = first.absoluteFilePath();
            QDialog::accept();
            return;
        }
    } else if (m_pathMustExist && !first.exists() && !first.dir().exists()) {
        ShowMessage(windowTitle(),
                    tr("%1\nThe path does not exist. Check the path and try again.")
                        .arg(QDir::toNativeSeparators(first.absolutePath())),
                    TMsgButton::Ok, TMsgIcon::Warning);
        return;
    }
    QFileDialog::accept();
}

std::optional<QString> TFileChooser::Chosen() const
{
    // A typed new folder wins over the selection. An empty first selection counts as nothing
    // chosen.
    if (result() != Accepted)
        return std::nullopt;
    if (!m_typedDirectory.isEmpty())
        return m_typedDirectory;
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}
