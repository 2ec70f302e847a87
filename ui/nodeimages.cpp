/*
 * Builds the tree's node icons from resource images: a class image found by walking the object's
 * class chain, an open overlay and an edit-state badge, drawn over each other at 1x and 2x sizes.
 * ClassImageName and NodeIcon each keep a static cache, so every class lookup and every image
 * combination is resolved only once. InitImages must run before any resource lookup, and every
 * public function that touches images calls it first. The state index from StateImageIndex selects
 * both the badge and whether a check mark is drawn; EditStateFont and NodeStateText describe the
 * same states as font styling and spoken text.
 */
#include "ui/nodeimages.h"

#include "framework/classinfo.h"
#include "framework/exploreobject.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <map>

// The images live in the library's resources, which a static library must register itself.
static void InitImages()
{
    // The static initializer makes the registration run only on the first call.
    static const bool done = [] {
        Q_INIT_RESOURCE(images);
        return true;
    }();
    (void)done;
}

namespace {

QString ImagePath(const QString &name)
{
    return QStringLiteral(":/images/") + name + QStringLiteral(".png");
}

// The state badge image of a state index (1 to 6) and whether a check mark goes with it.
QString StateImageName(int index)
{
    // Indexes 1 to 3 and 4 to 6 repeat the same three badges: 4 gives (4-1)%3 = 0, the modified
    // badge, the same as 1.
    switch ((index - 1) % 3) {
    case 0:
        return QStringLiteral("state_modified");
    case 1:
        return QStringLiteral("state_new");
    default:
        return QStringLiteral("state_deleted");
    }
}

// base drawn at size (16 or 32 px, or large 32 or 64 px), overlays scaled to it.
QPixmap Compose(const QString &base, bool large, int overlay, int state, int size)
{
    // Overlays and badges use their @2x image for any size above 16 and fall back to the 1x image
    // scaled up.
    const QString suffix = size > 16 ? QStringLiteral("@2x") : QString();
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect all(0, 0, size, size);
    auto draw = [&](const QString &name) {
        QPixmap part(ImagePath(name + suffix));
        if (part.isNull())
            part.load(ImagePath(name));
        if (!part.isNull())
            painter.drawPixmap(all, part);
    };
    if (!base.isEmpty()) {
        QPixmap image(
            ImagePath(base + (size > (large ? 32 : 16) ? QStringLiteral("@2x") : QString())));
        if (!image.isNull())
            painter.drawPixmap(all, image);
    }
    if (overlay >= 0)
        draw(QStringLiteral("zav_active"));
    if (state > 0) {
        draw(StateImageName(state));
        // Only indexes 1 to 3, where a check is pending or failed, get the check mark over the
        // badge.
        if (state <= 3)
            draw(QStringLiteral("state_check"));
    }
    return pixmap;
}

}  // namespace

int StateImageIndex(const TExploreObject *object)
{
    const TEditState state = object->EditState();
    if (state == ZaVEdit::Unchanged)
        return 0;
    // 0 changed or modified, 1 new, 2 deleted
    const int column = state <= ZaVEdit::Modified ? 0 : int(state) - int(ZaVEdit::Modified);
    // For example, a modified object with a check level above None gets 1 + 0 = 1; without one it
    // gets 4 + 0 = 4.
    return (object->CheckLevel() > ZaVCheck::None ? 1 : 4) + column;
}

int OverlayIndex(const TExploreObject *object)
{
    return (object->Capabilities() & ZaVOp::OpenClose) && object->IsOpen() ? 0 : -1;
}

QString ClassImageName(const TExploreObject *object)
{
    InitImages();
    // Keyed by the class info's address, and an empty result is cached too, so a class without an
    // image is not searched again.
    static std::map<const TClassInfo *, QString> resolved;
    const TClassInfo *cls = &object->ClassType();
    if (auto it = resolved.find(cls); it != resolved.end())
        return it->second;
    QString found;
    for (const TClassInfo *c = cls; c; c = c->ParentClass()) {
        // The class name loses its first letter and is lowered, so "TDb" gives "zav_db".
        const QString name = QStringLiteral("zav_") + c->ClassName().mid(1).toLower();
        if (QFile::exists(ImagePath(name))) {
            found = name;
            break;
        }
        // The walk stops after the base explore-object class has been checked, without looking at
        // its ancestors.
        if (c == &TExploreObject::StaticClassInfo())
            break;  // the base object class has none
    }
    resolved.emplace(cls, found);
    return found;
}

QIcon NodeIcon(const TExploreObject *object, bool large)
{
    InitImages();
    const QString base = ClassImageName(object);
    const int overlay = OverlayIndex(object);
    const int state = StateImageIndex(object);
    static QHash<QString, QIcon> cache;
    // The key holds every input that changes the drawing, so objects of one class in the same
    // state share one icon.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(base).arg(overlay).arg(state).arg(large);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QIcon icon;
    // A large icon uses the class's "l_" image when one exists, otherwise it scales up the small
    // one.
    const QString name = large && QFile::exists(ImagePath(QStringLiteral("l_") + base))
                             ? QStringLiteral("l_") + base
                             : base;
    const int size = large ? 32 : 16;
    const bool ownLarge = name != base;
    icon.addPixmap(Compose(name, ownLarge, overlay, state, size));
    // The double-size pixmap serves high-density screens.
    icon.addPixmap(Compose(name, ownLarge, overlay, state, size * 2));
    cache.insert(key, icon);
    return icon;
}

QIcon ToolIcon(const QString &name)
{
    InitImages();
    QIcon icon;
    icon.addFile(ImagePath(name), QSize(16, 16));
    icon.addFile(ImagePath(name + QStringLiteral("@2x")), QSize(32, 32));
    return icon;
}

QFont EditStateFont(TEditState editState)
{
    QFont font;
    // Modified is italic, New is italic and bold, Deleted is struck out, and every other state
    // uses the default font.
    font.setItalic(editState == ZaVEdit::Modified || editState == ZaVEdit::New);
    font.setBold(editState == ZaVEdit::New);
    font.setStrikeOut(editState == ZaVEdit::Deleted);
    return font;
}

QString NodeStateText(const TExploreObject *object)
{
    QStringList parts;
    if (OverlayIndex(object) >= 0)
        parts << QStringLiteral("open");
    switch (object->EditState()) {
    case ZaVEdit::ChildrenChanged:
        parts << QStringLiteral("changes below");
        break;
    case ZaVEdit::Modified:
        parts << QStringLiteral("modified");
        break;
    case ZaVEdit::New:
        parts << QStringLiteral("new");
        break;
    case ZaVEdit::Deleted:
        parts << QStringLiteral("deleted");
        break;
    default:
        break;
    }
    if (object->CheckLevel() == ZaVCheck::Failed)
        parts << QStringLiteral("check failed");
    return parts.join(QStringLiteral(", "));
}
