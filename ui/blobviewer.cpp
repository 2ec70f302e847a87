/*
 * Shows one grid cell at a time in a stacked layout of a picture label, a text memo and a blank
 * panel, and sends changes back through the grid's TDataGridModel. Follow wires the grid's
 * current-cell and model-reset signals to ShowColumn. ShowColumn first calls WriteBack for the
 * cell still held in m_shown, then reads the new cell and picks the page. Bytes loaded from a file
 * or the clipboard wait in m_loaded, and memo edits wait in the document's modified flag, until
 * the next WriteBack. Settings are read at construction and stored at destruction, after a last
 * WriteBack.
 */
#include "ui/blobviewer.h"

#include "ui/datagridmodel.h"
#include "ui/errorhandler.h"
#include "ui/windowcommands.h"
#include "ui/windowsettings.h"

#include "framework/errors.h"
#include "framework/helpcontexts.h"
#include "framework/userinterface.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QSaveFile>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedLayout>

namespace {

const QString kSection = QStringLiteral("ZaVForm");

QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

// Maps a stored integer to a display type: 0, 16 and 17 give their own type, and anything else,
// such as 15 or a stray 42, gives Memory.
TBlobDisplay DisplayOf(int code)
{
    switch (code) {
    case int(TBlobDisplay::Default):
    case int(TBlobDisplay::Text):
    case int(TBlobDisplay::Graphic):
        return TBlobDisplay(code);
    default:
        return TBlobDisplay::Memory;
    }
}

}  // namespace

TBlobForm::TBlobForm(QWidget *parent, const QString &settingsKey)
    : QWidget(parent, Qt::Window), m_settingsKey(settingsKey)
{
    setObjectName(QStringLiteral("BlobForm"));
    // Closing destroys the window, so the destructor's write-back, settings store and closed
    // signal follow each close.
    setAttribute(Qt::WA_DeleteOnClose);
    // Takes the focus when it is activated: its keys (F1, Alt+F10) are its own, not the main
    // window's.
    setFocusPolicy(Qt::StrongFocus);
    setWindowIcon(QIcon(QStringLiteral(":/images/l_zav_eobject.png")));
    resize(320, 240);
    m_stack = new QStackedLayout(this);
    m_graphic = new QLabel(this);
    m_graphic->setObjectName(QStringLiteral("BlobGraphic"));
    m_graphic->setScaledContents(true);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("BlobMemo"));
    m_blank = new QFrame(this);
    m_blank->setObjectName(QStringLiteral("BlankPanel"));
    m_blank->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_stack->addWidget(m_graphic);
    m_stack->addWidget(m_memo);
    m_stack->addWidget(m_blank);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("BlobPopupMenu"));
    // Toggles from m_onTop rather than from the item's own check; SetOnTop then sets the check to
    // match.
    m_onTopItem =
        m_menu->addAction(QStringLiteral("Always On Top"), this, [this] { SetOnTop(!m_onTop); });
    m_onTopItem->setCheckable(true);
    SetHelpContext(m_onTopItem, HelpContext::BlobOnTop);
    m_menu->addSeparator();
    auto *shown = new QActionGroup(this);
    SetHelpContext(AddDisplayItem(QStringLiteral("Show as Default"), TBlobDisplay::Default, shown),
                   HelpContext::BlobShowDefault);
    SetHelpContext(AddDisplayItem(QStringLiteral("Show as Graphic"), TBlobDisplay::Graphic, shown),
                   HelpContext::BlobShowGraphic);
    SetHelpContext(AddDisplayItem(QStringLiteral("Show as Text"), TBlobDisplay::Text, shown),
                   HelpContext::BlobShowText);
    // Its own group, and not offered.
    QAction *memory = AddDisplayItem(QStringLiteral("Show as Memory"), TBlobDisplay::Memory,
                                     new QActionGroup(this));
    memory->setVisible(false);
    SetHelpContext(memory, HelpContext::BlobShowMemory);
    m_menu->addSeparator();
    m_pasteItem = m_menu->addAction(QStringLiteral("&Paste"), this, [this] { PastePicture(); });
    m_loadItem = m_menu->addAction(QStringLiteral("Load From File..."), this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load From File"));
        if (!path.isEmpty())
            LoadFromFile(path);
    });
    m_loadItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_saveItem = m_menu->addAction(QStringLiteral("Save to File..."), this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save to File"));
        if (!path.isEmpty())
            SaveToFile(path);
    });
    m_saveItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Bound to the window with WidgetWithChildrenShortcut, Ctrl+L and Ctrl+S work while focus is
    // anywhere in the window, not only while the menu is open.
    for (QAction *item : {m_loadItem, m_saveItem})
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({m_loadItem, m_saveItem});
    SetHelpContext(this, HelpContext::BlobViewer);
    // F1: the window's help, or the item's while the menu is open.
    m_menu->installEventFilter(this);
    auto *help = new QAction(this);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this, [this] { CurrentUI().Help(HelpContext::BlobViewer); });
    addAction(help);
    // Alt+F10 opens the menu at a third of the window.
    auto *hotKey = new QAction(this);
    hotKey->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F10));
    connect(hotKey, &QAction::triggered, this,
            [this] { m_menu->popup(mapToGlobal(QPoint(width() / 3, height() / 3))); });
    addAction(hotKey);
    SetDisplayType(m_displayType);
    LoadSettings();
}

TBlobForm::~TBlobForm()
{
    WriteBack();
    StoreSettings();
    emit closed();
}

// When HelpKeyInMenu takes the event, the filter stops it there; any other event goes on to the
// base filter.
bool TBlobForm::eventFilter(QObject *watched, QEvent *event)
{
    return HelpKeyInMenu(watched, event, HelpContext::BlobViewer) ||
           QWidget::eventFilter(watched, event);
}

// Each key defaults to the window's current value, so a missing entry leaves that part as it is;
// an unknown ShowType falls back to Memory through DisplayOf.
void TBlobForm::LoadSettings()
{
    if (m_settingsKey.isEmpty())
        return;
    const TSettingsSection s(m_settingsKey, kSection, false);
    const QRect bounds = geometry();
    const QRect wanted(s.ReadInt(Name("BlobX.Left"), bounds.left()),
                       s.ReadInt(Name("BlobX.Top"), bounds.top()),
                       s.ReadInt(Name("BlobX.Width"), bounds.width()),
                       s.ReadInt(Name("BlobX.Height"), bounds.height()));
    // A stored width or height of zero or less would collapse the window, so the stored rectangle
    // is taken only when both sides are positive.
    if (wanted.width() > 0 && wanted.height() > 0)
        setGeometry(wanted);
    SetOnTop(s.ReadBool(Name("BlobX.OnTop"), false));
    SetDisplayType(DisplayOf(s.ReadInt(Name("BlobX.ShowType"), int(TBlobDisplay::Memory))));
    ApplyWindowStateSetting(*this, s.ReadInt(Name("BlobX.WindowState"), WindowStateSetting(*this)));
}

void TBlobForm::StoreSettings()
{
    if (m_settingsKey.isEmpty())
        return;
    TSettingsSection s(m_settingsKey, kSection, true);
    // Prefers normalGeometry, so a maximized window stores the bounds it returns to; geometry is
    // the fallback when that rectangle is invalid.
    const QRect bounds = normalGeometry().isValid() ? normalGeometry() : geometry();
    s.WriteInt(Name("BlobX.Left"), bounds.left());
    s.WriteInt(Name("BlobX.Top"), bounds.top());
    s.WriteInt(Name("BlobX.Width"), bounds.width());
    s.WriteInt(Name("BlobX.Height"), bounds.height());
    s.WriteBool(Name("BlobX.OnTop"), m_onTop);
    s.WriteInt(Name("BlobX.ShowType"), int(m_displayType));
    s.WriteInt(Name("BlobX.WindowState"), WindowStateSetting(*this));
    // Failures only go to the log: this runs from the destructor, and nothing is thrown from it.
    if (!s.Error().isEmpty())
        qWarning("The blob viewer's settings could not be stored: %s", qPrintable(s.Error()));
}

// Records the item with its type in m_displayItems, which SetDisplayType walks to check one item
// and uncheck the rest; the group passed in makes the items in it exclusive.
QAction *TBlobForm::AddDisplayItem(const QString &caption, TBlobDisplay type, QActionGroup *group)
{
    QAction *item = m_menu->addAction(caption, this, [this, type] { SetDisplayType(type); });
    item->setCheckable(true);
    group->addAction(item);
    m_displayItems.append({type, item});
    return item;
}

void TBlobForm::SetOnTop(bool on)
{
    m_onTop = on;
    m_onTopItem->setChecked(on);
    // Changing a window flag hides a visible top-level window, so a window that was shown is shown
    // again.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show();
}

void TBlobForm::SetDisplayType(TBlobDisplay type)
{
    m_displayType = type;
    // Checks by type across all items, which also covers the Memory item outside the shared group;
    // ShowColumn then shows the current cell the new way, writing back any edit first.
    for (const auto &[itemType, item] : m_displayItems)
        item->setChecked(itemType == type);
    ShowColumn();
}

void TBlobForm::Follow(QAbstractItemView *grid)
{
    // Writes back while m_grid still points at the old grid, so a pending edit lands in the old
    // model.
    WriteBack();
    if (m_grid) {
        // Drops every connection from the old grid, its selection model and its model to this
        // window, so their signals no longer reach ShowColumn.
        disconnect(m_grid, nullptr, this, nullptr);
        if (m_grid->selectionModel())
            disconnect(m_grid->selectionModel(), nullptr, this, nullptr);
        if (m_grid->model())
            disconnect(m_grid->model(), nullptr, this, nullptr);
    }
    m_grid = grid;
    if (grid) {
        // A move to another cell, or a model reset, shows the cell again; m_grid is a QPointer, so
        // a destroyed grid reads as null.
        connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &TBlobForm::ShowColumn);
        connect(grid->model(), &QAbstractItemModel::modelReset, this, &TBlobForm::ShowColumn);
    }
    ShowColumn();
}

void TBlobForm::WriteBack()
{
    auto *model = m_grid ? qobject_cast<TDataGridModel *>(m_grid->model()) : nullptr;
    // Takes the pending bytes out and resets the optional, because a moved-from optional still
    // holds a value; pending bytes are thus dropped even when nothing can be written.
    std::optional<QByteArray> loaded = std::move(m_loaded);
    m_loaded.reset();
    if (!model || !m_shown.isValid() || !model->Editable())
        return;
    // Loaded or pasted bytes take precedence over the memo; its text is not looked at then.
    if (loaded) {
        Guarded([&] { model->SetValue(m_shown.row(), m_shown.column(), *loaded); });
        return;
    }
    // Memo text goes back only when the memo is the page shown and its document was modified.
    if (m_stack->currentWidget() != m_memo || !m_memo->document()->isModified())
        return;
    // The flag is cleared before the write, so a write that fails and is reported is not tried
    // again on the next WriteBack.
    m_memo->document()->setModified(false);
    const QByteArray text = m_memo->toPlainText().toUtf8();
    Guarded([&] { model->SetValue(m_shown.row(), m_shown.column(), text); });
}

bool TBlobForm::CanChange() const
{
    // Only a TDataGridModel can take values; any other model, or no grid, gives false.
    auto *model = m_grid ? qobject_cast<TDataGridModel *>(m_grid->model()) : nullptr;
    return model && model->Editable() && m_shown.isValid();
}

bool TBlobForm::LoadFromFile(const QString &path)
{
    if (!CanChange())
        return false;
    QFile file(path);
    QByteArray bytes;
    const bool read = Guarded([&] {
        if (!file.open(QIODevice::ReadOnly))
            throw EZaVError(QStringLiteral("The file %1 cannot be read: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
        // The cap is 1 << 30, that is 1073741824 bytes: a file one byte larger is refused before
        // anything is read.
        if (file.size() > (qint64(1) << 30))
            throw EZaVError(QStringLiteral("The file %1 holds %L2 bytes, more than the 1 GiB a "
                                           "value may have; nothing was loaded.")
                                .arg(QDir::toNativeSeparators(path))
                                .arg(file.size()));
        bytes = file.readAll();
        // readAll does not throw, so a failed read shows up only in the device's error.
        if (file.error() != QFileDevice::NoError)
            throw EZaVError(QStringLiteral("The file %1 cannot be read: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    });
    if (!read)
        return false;
    // A binary column keeps the bytes pending and shows them as a picture if they decode as one.
    // Any other column gets them decoded as UTF-8 in the memo, marked modified, so WriteBack sends
    // them as a text edit.
    if (m_shown.data(TDataGridModel::BinaryRole).toBool()) {
        m_loaded = std::move(bytes);
        ShowLoaded();
    } else {
        m_memo->setPlainText(QString::fromUtf8(bytes));
        m_memo->document()->setModified(true);
        m_stack->setCurrentWidget(m_memo);
    }
    return true;
}

bool TBlobForm::PastePicture()
{
    const QImage image = QGuiApplication::clipboard()->image();
    // False when the cell cannot change, its column is not binary, or the clipboard holds no
    // picture.
    if (!CanChange() || !m_shown.data(TDataGridModel::BinaryRole).toBool() || image.isNull())
        return false;
    // The picture is encoded to PNG in memory, whatever format the clipboard gave, and waits in
    // m_loaded for WriteBack.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_loaded = std::move(png);
    ShowLoaded();
    return true;
}

void TBlobForm::ShowLoaded()
{
    QPixmap picture;
    picture.loadFromData(*m_loaded);
    // Bytes that do not decode as a picture show the blank panel, but they stay pending and are
    // still written back.
    if (picture.isNull()) {
        m_stack->setCurrentWidget(m_blank);
    } else {
        m_graphic->setPixmap(picture);
        m_stack->setCurrentWidget(m_graphic);
    }
    UpdateItems();
}

bool TBlobForm::SaveToFile(const QString &path)
{
    auto *model = m_grid ? qobject_cast<TDataGridModel *>(m_grid->model()) : nullptr;
    // Needs only a shown cell, not CanChange, so a read-only grid's value can still be saved.
    if (!m_shown.isValid())
        return false;
    return Guarded([&] {
        QByteArray bytes;
        // Takes the value as the user sees it: pending bytes first, then the memo's text with any
        // unsent edits, then the model's full value, and last the cell's edit text.
        if (m_loaded)
            bytes = *m_loaded;
        else if (m_stack->currentWidget() == m_memo)
            bytes = m_memo->toPlainText().toUtf8();
        else if (model)
            bytes = model->FullValue(m_shown.row(), m_shown.column()).Bytes;
        else
            bytes = m_shown.data(Qt::EditRole).toString().toUtf8();
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // or short write leaves an existing file untouched.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw EZaVError(QStringLiteral("The file %1 could not be written: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    });
}

void TBlobForm::UpdateItems()
{
    // Loading needs a changeable cell, pasting also needs a binary column, and saving needs only a
    // shown cell.
    const bool binary = m_shown.isValid() && m_shown.data(TDataGridModel::BinaryRole).toBool();
    m_loadItem->setEnabled(CanChange());
    m_pasteItem->setEnabled(CanChange() && binary);
    m_saveItem->setEnabled(m_shown.isValid());
}

void TBlobForm::ShowColumn()
{
    // Writes back for the old cell while m_shown still names it, then clears m_shown before the
    // new cell is read.
    WriteBack();
    m_shown = QPersistentModelIndex();
    const QModelIndex cell = m_grid ? m_grid->currentIndex() : QModelIndex();
    // Only the header's first line names the column: a two-line header whose first line is NAME
    // gives the caption "Column: NAME".
    const QString column = cell.isValid() ? cell.model()
                                                ->headerData(cell.column(), Qt::Horizontal)
                                                .toString()
                                                .section(u'\n', 0, 0)
                                          : QStringLiteral("<none>");
    setWindowTitle(QStringLiteral("%1 %2").arg(QStringLiteral("Column:"), column));
    auto *model = m_grid ? qobject_cast<TDataGridModel *>(m_grid->model()) : nullptr;
    TFieldValue value;
    if (cell.isValid()) {
        // A failed FullValue, reported by Guarded, leaves value empty; a model other than
        // TDataGridModel yields the cell's edit text as UTF-8.
        if (model)
            Guarded([&] { value = model->FullValue(cell.row(), cell.column()); });
        else
            value.Bytes = cell.data(Qt::EditRole).toString().toUtf8();
    }
    QPixmap picture;
    if (value.Binary)
        picture.loadFromData(value.Bytes);
    TBlobDisplay type = m_displayType;
    // For a long cell, Default and Memory are resolved by content: a decodable picture shows as
    // Graphic, a non-binary value as Text, and another binary value as the blank panel. A long PNG
    // value under Memory thus shows as a picture, while a chosen Text or Graphic is kept.
    if (cell.isValid() && cell.data(TDataGridModel::LongRole).toBool() &&
        type != TBlobDisplay::Text && type != TBlobDisplay::Graphic)
        type = !picture.isNull() ? TBlobDisplay::Graphic
               : !value.Binary   ? TBlobDisplay::Text
                                 : TBlobDisplay::Memory;
    switch (type) {
    case TBlobDisplay::Text:
        // A null value shows as empty text; the memo is read-only without an editable
        // TDataGridModel, or for a binary value.
        m_memo->setPlainText(value.Null ? QString() : value.Text());
        m_memo->setReadOnly(!model || !model->Editable() || value.Binary);
        // Clearing the flag after filling the memo keeps WriteBack from sending the shown value
        // back as an edit.
        m_memo->document()->setModified(false);
        m_stack->setCurrentWidget(m_memo);
        m_shown = cell;
        break;
    case TBlobDisplay::Graphic:
        // A value that is not a picture leaves the label with an empty pixmap.
        m_graphic->setPixmap(picture);
        m_stack->setCurrentWidget(m_graphic);
        m_shown = cell;
        break;
    // Every branch sets m_shown to the cell, which stays invalid when the grid has no current
    // cell.
    default:
        m_stack->setCurrentWidget(m_blank);
        m_shown = cell;
    }
    UpdateItems();
}

// Returns whichever of the picture, memo or blank panel the stack shows now.
QWidget *TBlobForm::FrontControl() const
{
    return m_stack->currentWidget();
}

void TBlobForm::contextMenuEvent(QContextMenuEvent *event)
{
    m_menu->popup(event->globalPos());
}
