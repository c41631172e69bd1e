#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

// A camera's JPEG as it comes: the picture of `size` stored as taken, with
// EXIF data (orientation 6) saying it is to be shown turned a quarter
// clockwise. Qt's own writer turns the pixels instead of writing the mark,
// so the mark is put in by hand: an APP1 segment after the start marker.
inline QByteArray turnedJpegOf(QSize size, QColor fill = QColor(0x15, 0x65, 0xC0))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(fill);
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG");
    // "Exif\0\0", then a big-endian TIFF header and one IFD holding
    // Orientation (0x0112, SHORT, 1) = 6.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0\x2a\0\0\0\x08", 8) +
                            QByteArray("\0\x01", 2) + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) +
                            QByteArray("\0\0\0\0", 4);
    const int length = int(exif.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(length >> 8));
    app1.append(char(length & 0xFF));
    app1.append(exif);
    return plain.left(2) + app1 + plain.mid(2);
}
