// Tells whether an image is the same drawing as another. Qt's raster engine rounds a few
// antialiased pixels differently on different processors (its SIMD paths differ), so a
// byte-exact comparison fails on a machine other than the one that drew the committed images.
// A drawing counts as the same when at most a handful of pixels differ, each by at most a
// rounding step in any channel; any real change of a drawing moves more pixels or moves them
// further.
#pragma once

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace myr::images {

// The largest difference per channel that counts as rounding.
inline constexpr int kRoundingStep = 2;

// How many pixels may differ by rounding: a handful, more on a larger image.
inline int RoundedPixelsAllowed(const QSize &size)
{
    return std::max(8, size.width() * size.height() / 256);
}

// Empty when `actual` is the same drawing as `expected`, otherwise what differs.
inline QString DrawingDifference(const QImage &expected, const QImage &actual)
{
    if (expected.isNull())
        return QStringLiteral("missing");
    if (expected.size() != actual.size())
        return QStringLiteral("size %1x%2, drawn %3x%4")
            .arg(expected.width())
            .arg(expected.height())
            .arg(actual.width())
            .arg(actual.height());
    // Compared premultiplied, as the painter drew them: in a nearly transparent pixel a
    // rounding step of the colour becomes a large step once the PNG stores it straight.
    const QImage a = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int rounded = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x])
                continue;
            const int step = std::max({std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x])),
                                       std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                                       std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                                       std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
            if (step > kRoundingStep)
                return QStringLiteral("pixel (%1, %2) differs by %3").arg(x).arg(y).arg(step);
            ++rounded;
        }
    }
    if (rounded > RoundedPixelsAllowed(a.size()))
        return QStringLiteral("%1 pixels differ").arg(rounded);
    return {};
}

}  // namespace myr::images
