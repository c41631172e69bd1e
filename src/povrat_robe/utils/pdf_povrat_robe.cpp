/*
 * Builds the printed form of a goods return and stores it as a PDF. buildPovratRobeDocument loads
 * the fonts and the logo, then fills one PdfDocument with a header, a footer callback and a body
 * of text, table and signature rows. generatePovratRobePDF drives that builder: it builds, lays
 * out, settles the folder, renders, picks a name and writes, each step waiting for the one before.
 * The document is shared by the layout and render closures, so it lives until both are done with
 * it.
 */
#include "povrat_robe/utils/pdf_povrat_robe.h"

#include "core/files/atomic_write.h"
#include "core/files/folder_resolver.h"
#include "core/files/writable_path.h"
#include "core/imports/import_worker.h"
#include "core/pdf/company_header.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"

#include <QDir>

namespace povrat_robe {

using namespace pdf;
using Fit = PdfText::Fit;

namespace {

const QColor kGrey61(0x61, 0x61, 0x61);
const QColor kLines(0xBD, 0xBD, 0xBD);
const QColor kTitleBackground(0xEE, 0xEE, 0xEE);

// The cell placement of each column: number centred, code and name at the
// left, quantity at the right; always vertically centred.
constexpr HAlign kColumnAlign[4] = {HAlign::Center, HAlign::Left, HAlign::Left, HAlign::Right};

// `column` picks the alignment from kColumnAlign, so it must be 0 to 3. The height is a minimum: a
// wrapped name can make its row taller than the 22 or 25 passed in.
NodePtr cell(const QString &t, const TextStyle &style, int column, double minHeight)
{
    auto box = std::make_shared<PdfBox>(text(t, style, kColumnAlign[column]));
    box->padding(QMarginsF(5, 5, 5, 5)).minHeight(minHeight).valign(VAlign::Center);
    return box;
}

} // namespace

QString povratFileName(const QString &brojDokumenta)
{
    // The result is later joined to a folder with QDir::filePath, where a slash in the number
    // would read as a subfolder; so the number goes through _safeFilePart first.
    return QStringLiteral("povrat_") + _safeFilePart(brojDokumenta) + QStringLiteral(".pdf");
}

std::shared_ptr<PdfDocument> buildPovratRobeDocument(const PovratPdfInput &in, const tesmor::DocumentFaces &faces)
{
    // Fonts and logo come first because either can throw, and then no half-built document is left.
    // The family name found here is used by each text style below.
    const QString family = tesmor::loadDocumentFaces(faces);
    const QImage logo = decodeLogo(in.logo);
    const QString dateText = in.datum.toString(QStringLiteral("dd.MM.yyyy"));
    // Both helpers capture by reference, so they may be used only while this function runs; a
    // callback kept in the document must not hold them.
    auto reg = [&](double size, QColor c = Qt::black) { return TextStyle::of(family, size, false, c); };
    auto bold = [&](double size, QColor c = Qt::black) { return TextStyle::of(family, size, true, c); };

    auto doc = std::make_shared<PdfDocument>();
    doc->title = QStringLiteral("Povrat robe ") + in.brojDokumenta;
    doc->margins = QMarginsF(14, 20, 14, 20);
    auto header = std::make_shared<PdfRow>();
    header->add(companyHeader(in.profile, in.profile.subtitle.value_or(QString()), family, logo,
                              HeaderVariant::GoodsReturn),
                Sizing::fixed(481.8897637795275));
    doc->header = header;
    doc->footerGap = 10;
    // The document keeps this callback and calls it after this function has returned, so the
    // family and the date text are captured by value. It gets the page number and the page count:
    // page 2 of 3 reads "Stranica 2 od 3".
    doc->footer = [family, dateText](int page, int count) -> NodePtr {
        const TextStyle grey = TextStyle::of(family, 9, false, kGrey61);
        auto row = std::make_shared<PdfRow>();
        row->spread(PdfRow::Spread::SpaceBetween).valign(VAlign::Center);
        row->add(text(QStringLiteral("Datum izrade: ") + dateText, grey, HAlign::Left, Fit::Clip, 1));
        row->add(text(QStringLiteral("Stranica %1 od %2").arg(tesmor::formatIntHr(page)).arg(tesmor::formatIntHr(count)), grey, HAlign::Right, Fit::Clip, 1));
        return row;
    };

    auto &body = doc->body;
    body.push_back(vspace(15));
    body.push_back(text(QStringLiteral("POVRAT ROBE br. ") + in.brojDokumenta, bold(18)));
    body.push_back(vspace(5));
    body.push_back(text(QStringLiteral("Dobavljač: ") + in.dobavljac, reg(11)));
    body.push_back(text(QStringLiteral("Datum: ") + dateText, reg(11)));
    // A blank note leaves out its gap as well, so the date line is then followed directly by the
    // space of 16.
    if (!tesmor::isBlank(in.napomena)) {
        body.push_back(vspace(6));
        body.push_back(text(QStringLiteral("Napomena: ") + in.napomena, reg(10, kGrey61)));
    }
    body.push_back(vspace(16));

    // Numbers, codes, quantities and titles keep their widest text on one
    // line; only the name wraps, in the width they leave.
    auto table = std::make_shared<PdfTable>(
        std::vector<Sizing>{Sizing::natural(), Sizing::natural(), Sizing::flex(), Sizing::natural()});
    // The first row added is the title row, so the titles must go in before the items.
    table->lines(0.4, kLines).header(1, true);
    PdfTable::Row head;
    head.background = kTitleBackground;
    const QString titles[4] = {QStringLiteral("R.br."), QStringLiteral("Šifra"), QStringLiteral("Naziv"),
                               QStringLiteral("Količina")};
    // The sizings above, the titles and kColumnAlign are matched by position: a new column needs
    // an entry in all three, a new bound here and a cell in the item rows.
    for (int c = 0; c < 4; ++c)
        head.cells.push_back(cell(titles[c], bold(10), c, 25));
    table->addRow(std::move(head));
    const TextStyle bodyStyle = reg(9);
    for (qsizetype i = 0; i < in.stavke.size(); ++i) {
        const PovratStavka &s = in.stavke[i];
        PdfTable::Row row;
        // The first column is the position in the list counted from 1, not a stored number. A
        // missing quantity is printed as zero, and an empty list leaves a table with its title row
        // only.
        row.cells = {cell(QString::number(i + 1), bodyStyle, 0, 22), cell(s.sifra, bodyStyle, 1, 22),
                     cell(s.naziv, bodyStyle, 2, 22),
                     cell(tesmor::formatMoneyHr(s.kolicina.value_or(0.0)), bodyStyle, 3, 22)};
        table->addRow(std::move(row));
    }
    body.push_back(table);
    body.push_back(vspace(30));

    // Stands in for a missing issuer and is what the receiver's column gets in each document, as
    // the input has no receiver's name.
    const QString line24(24, u'_');
    auto left = std::make_shared<PdfColumn>();
    left->cross(PdfColumn::Cross::Start);
    left->add(text(QStringLiteral("Izradio:"), reg(10), HAlign::Left, Fit::Clip, 1))
        .space(25)
        .add(text(in.izdavatelj.isEmpty() ? line24 : in.izdavatelj, reg(10), HAlign::Left, Fit::Clip, 1));
    auto right = std::make_shared<PdfColumn>();
    right->cross(PdfColumn::Cross::End);
    right->add(text(QStringLiteral("Preuzeo:"), reg(10), HAlign::Right, Fit::Clip, 1))
        .space(25)
        .add(text(line24, reg(10), HAlign::Right, Fit::Clip, 1));
    auto signatures = std::make_shared<PdfRow>();
    signatures->spread(PdfRow::Spread::SpaceBetween).valign(VAlign::Center).add(left).add(right);
    body.push_back(signatures);
    return doc;
}

// `in` and `options` are taken by value because the coroutine outlives the caller's expression;
// `folders` is a reference and must stay alive until the task ends.
QCoro::Task<QString> generatePovratRobePDF(PovratPdfInput in, FolderResolver &folders, PovratPdfOptions options)
{
    const std::shared_ptr<PdfDocument> doc = buildPovratRobeDocument(in, options.faces);
    // Named, not temporaries: GCC 12 may destroy a temporary of a co_await
    // expression twice, which would release the document under the worker.
    std::function<void()> layout = [doc] { doc->layout(); };
    std::function<QByteArray()> render = [doc] { return doc->render(); };
    const QString key = QString::fromLatin1(kPdfFolderKey);
    co_await tesmor::imports::runInWorker(std::move(layout), PdfDocument::thread());
    const QString folder = co_await folders.resolve(key, kPdfFolderTitle);
    // Rendering goes to the same thread as the layout and starts only after the layout has been
    // awaited, so the two never work on the document at once.
    const QByteArray bytes = co_await tesmor::imports::runInWorker<QByteArray>(std::move(render), PdfDocument::thread());
    // The name is chosen after the last co_await, directly before the write: no other coroutine of
    // this thread can run in between and take the same name.
    const QString path = firstFreeFilePath(QDir(folder).filePath(povratFileName(in.brojDokumenta)));
    writeFileAtomically(path, bytes, options.afterBlock);
    co_return path;
}

} // namespace povrat_robe
