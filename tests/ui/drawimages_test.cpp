// The committed images are checked against what drawimages draws with the rounding in which
// processors differ allowed: a copy of the images with a few pixels nudged by that rounding
// still passes, and any real change of a drawing still fails.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs "drawimages --check" on a copy of the committed images in which `change` altered one.
int CheckWithChangedImage(const QString &image, const std::function<void(QImage &)> &change)
{
    QTemporaryDir dir;
    const QDir committed(QStringLiteral(MYR_IMAGES_DIR));
    for (const QString &name : committed.entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::copy(committed.filePath(name), dir.filePath(name));
    QImage changed(dir.filePath(image));
    changed = changed.convertToFormat(QImage::Format_ARGB32);
    change(changed);
    EXPECT_TRUE(changed.save(dir.filePath(image)));
    QProcess check;
    check.start(QStringLiteral(MYR_DRAWIMAGES), {QStringLiteral("--check"), dir.path()});
    EXPECT_TRUE(check.waitForFinished(60000));
    return check.exitCode();
}

// Moves the green channel of the first `count` opaque pixels by `step`.
std::function<void(QImage &)> Nudge(int count, int step)
{
    return [count, step](QImage &image) {
        int left = count;
        for (int y = 0; y < image.height() && left > 0; ++y)
            for (int x = 0; x < image.width() && left > 0; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) != 255)
                    continue;
                const int g = qGreen(p) + (qGreen(p) + step > 255 ? -step : step);
                image.setPixel(x, y, qRgba(qRed(p), g, qBlue(p), 255));
                --left;
            }
    };
}

TEST(DrawImages, RoundingIsAllowedAndARealChangeIsNot)
{
    const struct {
        const char *What;
        const char *Image;
        std::function<void(QImage &)> Change;
        int Exit;
    } cases[] = {
        {"unchanged", "zav_db.png", [](QImage &) {}, 0},
        {"4 pixels off by 1, as another processor rounds", "zav_db.png", Nudge(4, 1), 0},
        {"8 pixels off by 2", "l_zav_db@2x.png", Nudge(8, 2), 0},
        {"one pixel off by 3", "zav_db.png", Nudge(1, 3), 1},
        {"many pixels off by 1", "zav_db.png", Nudge(40, 1), 1},
        {"a stroke drawn over it", "tool_apply.png",
         [](QImage &image) {
             for (int x = 0; x < image.width(); ++x)
                 image.setPixel(x, image.height() / 2, qRgba(255, 0, 0, 255));
         },
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(CheckWithChangedImage(QString::fromLatin1(c.Image), c.Change), c.Exit);
    }
}

}  // namespace
