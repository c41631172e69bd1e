#include "doc_parse_fixtures.h"

#include "core/fonts/fonts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace fixtures {

QStringList knownSupplierOfferLines()
{
    return {
        QStringLiteral("Rasvjeta Plus d.o.o., Ilica 112, 10000 Zagreb"),
        QStringLiteral("OIB: 12345678903"),
        QStringLiteral("Ponuda broj: 117"),
        QStringLiteral("Datum ponude: 03.03.2026"),
        QStringLiteral("Kupac: Tesmor demo trgovina d.o.o., OIB: 98765432109"),
        QStringLiteral("R. br. Šifra Naziv JM Kol PDV Cijena Iznos Rabat% Rabat Ukupno"),
        QStringLiteral("1 10045 Utičnica šuko bijela KOM 10 25,00 3,50 35,00 0,00 0,00 35,00"),
        QStringLiteral("2 10046 Prekidač izmjenični KOM 20 25,00 2,80 56,00 10,00 5,60 50,40"),
        QStringLiteral("3 20011 Kabel PP-Y 3x1,5 žuti M 100 25,00 0,95 95,00 5,00 4,75 90,25"),
        QStringLiteral("4 30007 Žarulja LED E27 ćilibar KOM 6 25,00 4,20 25,20 0,00 0,00 25,20"),
        QStringLiteral("Osnovica: 200,85"),
        QStringLiteral("PDV: 50,21"),
        QStringLiteral("Ukupno €: 251,06"),
        QStringLiteral("Rok isporuke: 5 dana. Đakovo, Čakovec, Šibenik"),
    };
}

QStringList unknownSupplierOfferLines()
{
    return {
        QStringLiteral("Svjetlarnica Brod d.o.o., Vukovarska 5, Slavonski Brod"),
        QStringLiteral("OIB: 55511122233"),
        QStringLiteral("Ponuda 4471 05.03.2026"),
        QStringLiteral("Kupac: Tesmor demo trgovina d.o.o., OIB: 98765432109"),
        QStringLiteral("Stavke"),
        QStringLiteral("1 7001 Reflektor LED 50W crni KOM 4 25,00 28,00 112,00 0,00 0,00 112,00"),
        QStringLiteral("2 7002 Razvodna kutija Ø80 KOM 12 25,00 1,15 13,80 0,00 0,00 13,80"),
        QStringLiteral("3 7010 Kanal za kabel 20x10 M 30 25,00 0,85 25,50 10,00 2,55 22,95"),
        QStringLiteral("Osnovica: 148,75"),
        QStringLiteral("PDV: 37,19"),
        QStringLiteral("Ukupno €: 185,94"),
        QStringLiteral("Hvala na povjerenju. Đurđevac, Požega, Čazma, Šid"),
    };
}

QByteArray pdfOfPages(const QList<QStringList> &pages)
{
    tesmor::ensureFonts();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Tesmor test"));
        QPainter p(&writer);
        QFont font(QStringLiteral("Kanit"));
        font.setPixelSize(9);
        p.setFont(font);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            int y = 40;
            for (const QString &line : pages[i]) {
                p.drawText(30, y, line);
                y += 16;
            }
        }
    }
    return bytes;
}

QString writtenFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Made once per test process: a PDF carries the second it was written
// (CreationDate), so the same document made twice differs in its bytes, and a
// test that compares an upload with a second making would fail on a slow
// second.
QByteArray knownSupplierOfferPdf()
{
    static const QByteArray bytes = pdfOfPages({knownSupplierOfferLines()});
    return bytes;
}
QByteArray unknownSupplierOfferPdf()
{
    static const QByteArray bytes = pdfOfPages({unknownSupplierOfferLines()});
    return bytes;
}

QByteArray longOfferPdf(int pages)
{
    QList<QStringList> all;
    const QStringList offer = knownSupplierOfferLines();
    for (int n = 1; n <= pages; ++n) {
        QStringList page{QStringLiteral("Stranica %1").arg(n)};
        if (n == 1)
            page += offer.mid(0, 6);
        for (int r = 0; r < 40; ++r)
            page << QStringLiteral("%1 %2 Kabel NYM-J 3x2,5 KOM %3 25,00 1,%4 %3,00 0,00 0,00 %3,00")
                        .arg((n - 1) * 40 + r + 1)
                        .arg(40000 + r)
                        .arg(r + 1)
                        .arg(10 + r);
        all << page;
    }
    return pdfOfPages(all);
}

} // namespace fixtures
