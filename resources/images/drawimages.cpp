// Draws the program's node, state and tool bar images as PNG files with alpha, each at 16, 32
// and 64 pixels (small, small@2x = large, large@2x). The images are committed; the test build
// builds this program and checks that the committed images are what it draws. To change them:
//   QT_QPA_PLATFORM=offscreen build/test/tests/drawimages resources/images
// "drawimages --check DIR" draws in memory and compares with DIR's images instead: exit status 1
// and the names of the images that differ or are missing. The comparison allows the rounding
// in which processors differ (imagecompare.h).

#include "imagecompare.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using TDraw = std::function<void(QPainter &)>;  // draws on a 16 x 16 canvas (scaled)

const QColor kOutline(40, 52, 70);

// Draws a drum: the body path runs down the left side, along the lower half of an 11 by 4 ellipse
// and up the right side. The top ellipse is drawn after the body so it covers the body's upper
// edge.
void Cylinder(QPainter &p, QColor body, QColor top)
{
    QPainterPath path;
    path.moveTo(2.5, 4);
    path.lineTo(2.5, 12.5);
    // QPainterPath::arcTo takes degrees: starting at 180 (the left end) and sweeping 180
    // counter-clockwise passes through the bottom of the ellipse.
    path.arcTo(QRectF(2.5, 10.5, 11, 4), 180, 180);
    path.lineTo(13.5, 4);
    path.closeSubpath();
    p.setPen(QPen(kOutline, 0.9));
    QLinearGradient g(2, 0, 14, 0);
    g.setColorAt(0, body.lighter(130));
    g.setColorAt(0.5, body);
    g.setColorAt(1, body.darker(140));
    p.setBrush(g);
    p.drawPath(path);
    p.setBrush(top);
    p.drawEllipse(QRectF(2.5, 2, 11, 4));
    p.setPen(QPen(body.darker(160), 0.6));
    p.setBrush(Qt::NoBrush);
    // drawArc, unlike arcTo, takes sixteenths of a degree, hence 180 * 16. The lower half of an
    // ellipse 3.5 units below the lid draws the rim line.
    p.drawArc(QRectF(2.5, 5.5, 11, 4), 180 * 16, 180 * 16);
}

void Database(QPainter &p)
{
    Cylinder(p, QColor(70, 120, 200), QColor(160, 195, 240));
}

void OdbcDatabase(QPainter &p)
{
    Cylinder(p, QColor(40, 150, 130), QColor(150, 220, 205));
    // a link: two rings
    p.setPen(QPen(QColor(250, 250, 250), 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4.5, 8, 4, 3));
    p.drawEllipse(QRectF(7.5, 8, 4, 3));
}

// The outline has 16 points, alternately at radius r (tooth tips) and 0.72 r (gaps). Each point is
// a short flat edge of ±π/20.8 (about 8.7°) around its angle, 22.5° apart, and neighbours join
// into trapezoid teeth.
void Gear(QPainter &p, QPointF c, double r, QColor color)
{
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * M_PI / teeth;
        const double rr = (i % 2 == 0) ? r : r * 0.72;
        const double a0 = a - M_PI / (teeth * 2.6), a1 = a + M_PI / (teeth * 2.6);
        const QPointF p0 = c + QPointF(std::cos(a0) * rr, std::sin(a0) * rr);
        const QPointF p1 = c + QPointF(std::cos(a1) * rr, std::sin(a1) * rr);
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    // With odd-even filling, the centre circle of 0.3 r is cut out as a hole. For r = 6.6 the tips
    // reach 6.6, the gaps 4.75 and the hole 1.98 units from the centre.
    path.addEllipse(c, r * 0.3, r * 0.3);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(kOutline, 0.8));
    QRadialGradient g(c, r);
    g.setColorAt(0, color.lighter(140));
    g.setColorAt(1, color);
    p.setBrush(g);
    p.drawPath(path);
}

void Driver(QPainter &p)
{
    Gear(p, QPointF(8, 8), 6.6, QColor(130, 135, 150));
}

void Box(QPainter &p, QRectF r, QColor color)
{
    p.setPen(QPen(kOutline, 0.9));
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, color.lighter(135));
    g.setColorAt(1, color);
    p.setBrush(g);
    p.drawRoundedRect(r, 1.5, 1.5);
}

void EObject(QPainter &p)
{
    Box(p, QRectF(3, 3, 10, 10), QColor(120, 90, 190));
}

void EObjectSet(QPainter &p)
{
    // Drawn back to front, each box lower, further left and a little darker, so the front box
    // covers the lower left of those behind.
    Box(p, QRectF(6, 1.5, 8.5, 8.5), QColor(120, 90, 190).lighter(120));
    Box(p, QRectF(4, 3.75, 8.5, 8.5), QColor(120, 90, 190).lighter(110));
    Box(p, QRectF(1.5, 6, 8.5, 8.5), QColor(120, 90, 190));
}

void Folder(QPainter &p)
{
    // The tab is drawn first as an open path; the body drawn over it from y 4 covers its lower
    // edge.
    QPainterPath tab;
    tab.moveTo(1.5, 4);
    tab.lineTo(1.5, 2.5);
    tab.lineTo(6, 2.5);
    tab.lineTo(7.5, 4);
    p.setPen(QPen(QColor(150, 110, 20), 0.9));
    p.setBrush(QColor(235, 190, 70));
    p.drawPath(tab);
    QLinearGradient g(0, 4, 0, 14);
    g.setColorAt(0, QColor(255, 220, 110));
    g.setColorAt(1, QColor(235, 175, 45));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 4, 13, 9.5), 1, 1);
}

void System(QPainter &p)
{
    // a panel with three sliders
    Box(p, QRectF(1.5, 2, 13, 12), QColor(90, 140, 170));
    p.setPen(QPen(QColor(235, 240, 245), 1.1));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(3.5, 5 + i * 3.2), QPointF(12.5, 5 + i * 3.2));
    p.setPen(QPen(kOutline, 0.7));
    p.setBrush(QColor(250, 200, 60));
    const double knobs[] = {9.5, 5.5, 11};
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(knobs[i] - 1.1, 3.9 + i * 3.2, 2.2, 2.2));
}

// A table: a grid under a coloured heading row.
void Table(QPainter &p)
{
    // The white body comes first, then the heading row over its top 3 units (y 2.5 to 5.5). The
    // column lines start at 5.5.
    const QRectF r(1.5, 2.5, 13, 11);
    p.setPen(QPen(kOutline, 0.9));
    p.setBrush(QColor(250, 250, 252));
    p.drawRect(r);
    p.setBrush(QColor(70, 120, 200));
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
    p.setPen(QPen(QColor(150, 160, 175), 0.7));
    for (double y : {8.3, 10.9})
        p.drawLine(QPointF(2, y), QPointF(14, y));
    for (double x : {5.8, 10.2})
        p.drawLine(QPointF(x, 5.5), QPointF(x, 13.5));
}

// A view: a table seen through a lens.
void View(QPainter &p)
{
    // The lens is a circle of radius 2.8 at (10, 10), white with alpha 170 so the table shows
    // through. The handle starts at 12.2, just outside the circle's edge at 10 + 2.8/√2 ≈ 12.0.
    // Its round cap of half width 0.9 ends at 15.7, inside the canvas.
    Table(p);
    p.setPen(QPen(kOutline, 1.0));
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QRectF(7.2, 7.2, 5.6, 5.6));
    p.setPen(QPen(kOutline, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.2, 12.2), QPointF(14.8, 14.8));
}

// A procedure: a page of code.
void Procedure(QPainter &p)
{
    Box(p, QRectF(2.5, 1.5, 11, 13), QColor(245, 240, 225));
    p.setPen(QPen(QColor(120, 90, 190), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Two braces, each two cubic curves that meet in a point at mid-height (y 8).
    QPainterPath braces;
    braces.moveTo(6.5, 4.5);
    braces.cubicTo(5, 4.5, 5.8, 8, 4.5, 8);
    braces.cubicTo(5.8, 8, 5, 11.5, 6.5, 11.5);
    braces.moveTo(9.5, 4.5);
    braces.cubicTo(11, 4.5, 10.2, 8, 11.5, 8);
    braces.cubicTo(10.2, 8, 11, 11.5, 9.5, 11.5);
    p.drawPath(braces);
}

// Overlay of an open object: a green plug badge in the lower left corner.
void Active(QPainter &p)
{
    p.setPen(QPen(QColor(255, 255, 255), 0.9));
    p.setBrush(QColor(30, 160, 60));
    // A circle of radius 3.7 at (4, 12), mirroring Badge's circle at (12, 12); the two span x 0.3
    // to 7.7 and 8.3 to 15.7 and do not overlap.
    p.drawEllipse(QRectF(0.3, 8.3, 7.4, 7.4));
    QPainterPath bolt;
    bolt.moveTo(4.6, 9.4);
    bolt.lineTo(2.4, 12.4);
    bolt.lineTo(4.0, 12.4);
    bolt.lineTo(3.4, 14.7);
    bolt.lineTo(5.7, 11.5);
    bolt.lineTo(4.1, 11.5);
    bolt.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 245, 140));
    p.drawPath(bolt);
}

// State badges in the lower right corner; a pending check adds a small yellow mark on top.
void Badge(QPainter &p, QColor color)
{
    p.setPen(QPen(QColor(255, 255, 255), 0.9));
    p.setBrush(color);
    // The glyphs of Modified, New and Deleted are drawn about this circle's centre (12, 12).
    p.drawEllipse(QRectF(8.3, 8.3, 7.4, 7.4));
}

void Modified(QPainter &p)
{
    Badge(p, QColor(230, 130, 20));
    // a pencil stroke
    p.setPen(QPen(QColor(255, 255, 255), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.3, 13.7), QPointF(13.6, 10.4));
}

void New(QPainter &p)
{
    Badge(p, QColor(40, 160, 60));
    p.setPen(QPen(QColor(255, 255, 255), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 9.9), QPointF(12, 14.1));
    p.drawLine(QPointF(9.9, 12), QPointF(14.1, 12));
}

void Deleted(QPainter &p)
{
    Badge(p, QColor(205, 40, 40));
    p.setPen(QPen(QColor(255, 255, 255), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.4, 10.4), QPointF(13.6, 13.6));
    p.drawLine(QPointF(13.6, 10.4), QPointF(10.4, 13.6));
}

void CheckMark(QPainter &p)
{
    QPainterPath tri;
    // The triangle spans y 0.5 to 6.8, above the badge circle that starts at 8.3. It holds a
    // stroke and a dot.
    tri.moveTo(12, 0.5);
    tri.lineTo(15.6, 6.8);
    tri.lineTo(8.4, 6.8);
    tri.closeSubpath();
    p.setPen(QPen(QColor(120, 90, 0), 0.7));
    p.setBrush(QColor(255, 210, 40));
    p.drawPath(tri);
    p.setPen(QPen(QColor(60, 40, 0), 1.0));
    p.drawLine(QPointF(12, 2.6), QPointF(12, 4.6));
    p.drawPoint(QPointF(12, 5.9));
}

// Tool bar glyphs.
void ToolOpen(QPainter &p)
{
    Cylinder(p, QColor(70, 120, 200), QColor(160, 195, 240));
    Active(p);
}

void ToolDelete(QPainter &p)
{
    p.setPen(QPen(QColor(190, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void ToolCancel(QPainter &p)
{
    // an undo arrow
    p.setPen(QPen(QColor(200, 110, 20), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(4, 7);
    arc.cubicTo(7, 3.5, 14, 4, 13, 10);
    arc.cubicTo(12.5, 12.5, 10, 13.5, 8, 13.5);
    p.drawPath(arc);
    QPainterPath head;
    head.moveTo(1.8, 3.8);
    head.lineTo(6.8, 8.3);
    head.lineTo(1.6, 9.2);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 110, 20));
    p.drawPath(head);
}

void ToolApply(QPainter &p)
{
    p.setPen(QPen(QColor(30, 150, 50), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(2.5, 8.5);
    check.lineTo(6.5, 12.5);
    check.lineTo(13.5, 3.5);
    p.drawPath(check);
}

void ToolRawAttrs(QPainter &p)
{
    Box(p, QRectF(2, 1.5, 12, 13), QColor(245, 245, 245));
    p.setPen(QPen(QColor(90, 90, 110), 1.0));
    for (int i = 0; i < 4; ++i) {
        p.drawLine(QPointF(4, 4.5 + i * 2.6), QPointF(6.5, 4.5 + i * 2.6));
        p.drawLine(QPointF(8, 4.5 + i * 2.6), QPointF(12, 4.5 + i * 2.6));
    }
}

QImage Draw(int size, const TDraw &draw)
{
    // The painter draws in premultiplied ARGB, and DrawingDifference compares in it. The
    // transparent fill leaves every undrawn pixel at alpha 0.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit coordinates of every drawing onto the image, a factor of 2 at 32 pixels and
    // 4 at 64, so one function serves every size.
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    p.end();
    return image;
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // --check counts only as the first argument with a directory after it. The directory is the
    // last argument, "." when there is none.
    const bool check = argc > 2 && qstrcmp(argv[1], "--check") == 0;
    const QString dir = QString::fromLocal8Bit(argc > 1 ? argv[argc - 1] : ".");
    // Only writing creates the directory; checking a missing directory reports every image as
    // missing.
    if (!check)
        QDir().mkpath(dir);
    int differing = 0;
    const auto put = [&](const QString &name, int size, const TDraw &draw) {
        const QImage drawn = Draw(size, draw);
        const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!check) {
            drawn.save(file);
            return;
        }
        // QImage(file) is null when the file is missing or unreadable, which DrawingDifference
        // reports as "missing". In check mode nothing is written.
        const QString difference = myr::images::DrawingDifference(QImage(file), drawn);
        if (!difference.isEmpty()) {
            std::fprintf(stderr, "drawimages: %s differs from what is drawn: %s\n",
                         qPrintable(file), qPrintable(difference));
            ++differing;
        }
    };
    const struct {
        const char *Name;
        TDraw Draw;
        bool Large;  // has an "l_" image of its own
    } images[] = {
        {"zav_db", Database, true},
        {"zav_dbodbc", OdbcDatabase, false},
        {"zav_driver", Driver, true},
        {"zav_eobject", EObject, true},
        {"zav_eobjectset", EObjectSet, true},
        {"zav_exploreobject", Folder, true},
        {"zav_system", System, true},
        {"zav_dbtable", Table, false},
        {"zav_dbview", View, false},
        {"zav_dbprocedure", Procedure, false},
        {"zav_active", Active, false},
        {"state_modified", Modified, false},
        {"state_new", New, false},
        {"state_deleted", Deleted, false},
        {"state_check", CheckMark, false},
        {"tool_open", ToolOpen, false},
        {"tool_delete", ToolDelete, false},
        {"tool_cancel", ToolCancel, false},
        {"tool_apply", ToolApply, false},
        {"tool_rawattrs", ToolRawAttrs, false},
    };
    // Each entry gives name (16 px) and name@2x (32 px). Large entries add l_name (32 px) and
    // l_name@2x (64 px), so l_name and name@2x are drawn alike. Twenty entries, six of them Large,
    // make 52 files.
    for (const auto &image : images) {
        const QString name = QString::fromLatin1(image.Name);
        put(name, 16, image.Draw);
        put(name + QStringLiteral("@2x"), 32, image.Draw);
        if (image.Large) {
            put(QStringLiteral("l_") + name, 32, image.Draw);
            put(QStringLiteral("l_") + name + QStringLiteral("@2x"), 64, image.Draw);
        }
    }
    // Writing always exits 0. A check exits 1 when any image differed or was missing, after
    // reporting every one.
    return differing == 0 ? 0 : 1;
}
