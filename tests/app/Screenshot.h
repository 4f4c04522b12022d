#pragma once

// Screenshots that can fail. Each picture is saved under the build folder
// (test-tmp/screenshots) for a person to look at, and compared with the
// stored reference of the same name in tests/app/screenshots. More than a
// few pixels off by more than anti-aliasing (a broken drawing, a moved
// pane) fail the test, and the new picture is saved beside the reference
// as NAME.new.png: look at both, and copy the new one over the reference
// when the change is meant.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>

namespace QVTest {

// A pixel counts as different when a channel is off by more than this, and
// a picture when more pixels than this are: enough for a few anti-aliased
// edges, too few for a line of a link border.
inline constexpr int kShotChannelTolerance = 32;
inline constexpr qsizetype kShotPixelTolerance = 8;

// The pixels of two pictures of one size that differ by more than the
// channel tolerance.
inline qsizetype DifferentPixels(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qsizetype count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int off =
                std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                          std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            if (off > kShotChannelTolerance) ++count;
        }
    }
    return count;
}

inline void ExpectScreenshot(const QImage& image, const QString& name) {
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    QDir shots(QV_TEST_TMP);
    shots.mkpath("screenshots");
    EXPECT_TRUE(image.save(shots.filePath("screenshots/" + name + ".png")));

    const QDir references(QV_REFERENCE_SHOTS);
    const QString referencePath = references.filePath(name + ".png");
    const QString newPath = references.filePath(name + ".new.png");
    const QImage reference(referencePath);
    QString fault;
    if (reference.isNull()) {
        fault = "no reference picture " + referencePath;
    } else if (reference.size() != image.size()) {
        fault = QString("the picture is %1 x %2, its reference %3 x %4")
                    .arg(image.width())
                    .arg(image.height())
                    .arg(reference.width())
                    .arg(reference.height());
    } else {
        const qsizetype different = DifferentPixels(image, reference);
        if (different > kShotPixelTolerance)
            fault = QString("%1 pixels differ from the reference, %2 may").arg(different).arg(kShotPixelTolerance);
    }
    if (fault.isEmpty()) {
        QFile::remove(newPath);
        return;
    }
    image.save(newPath);
    ADD_FAILURE() << name.toStdString() << ": " << fault.toStdString() << "; the new picture is "
                  << newPath.toStdString();
}

}  // namespace QVTest
