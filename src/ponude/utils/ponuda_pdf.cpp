/*
 * Turns an offer into its PDF. ponudaPdfValues derives the sums, the discount-column flag and the
 * payment text; buildPonudaDocument reads them while it lines up the body nodes in page order;
 * generatePonudaPDF then lays the document out, asks for the folder, renders and writes the file.
 * The payment text comes from hub3Model, hub3Reference and generateHub30Data in that order,
 * because the model decides whether there is a reference at all. One shared document passes
 * through all the steps, and layout() has to finish before render() starts.
 */
#include "ponude/utils/ponuda_pdf.h"
#include "core/files/writable_path.h"
#include "utils/hr_format.h"
#include "core/api/api_exception.h"
#include "core/files/atomic_write.h"
#include "core/files/folder_resolver.h"
#include "core/imports/import_worker.h"
#include "core/pdf/company_header.h"
#include "core/pdf/pdf417.h"
#include "core/offers/round2.h"
#include "utils/text_utils.h"

#include <QDir>
#include <cmath>

namespace ponude {

using namespace pdf;
using Fit = PdfText::Fit;

namespace {

// Scans the pairs and answers the first match. A key stored with an empty value answers an empty
// string, not nothing, so a caller's value_or default applies only when the key is absent.
std::optional<QString> setting(const SettingsMap &s, const char *key)
{
    for (const auto &[k, v] : s)
        if (k == QLatin1String(key))
            return v;
    return std::nullopt;
}

const QColor kGrey61(0x61, 0x61, 0x61);
const QColor kGrey75(0x75, 0x75, 0x75);

// Money and percentages in the document: "#,##0.00" of round2.
QString n2(double v) { return priceFormat(v); }

} // namespace

// A field is known by its line alone, so unused ones hold "-" to keep those after them in place.
// Name, reference and purpose are cut to 25, 22 and 35 characters; the IBAN only loses its spaces.
QString generateHub30Data(const QString &iban, const QString &model, const QString &opis, const QString &poziv,
                          const QString &primatelj, double amount)
{
    // Rounded, not truncated: 19.99 * 100.0 is a hair below 1999 in binary, and a plain cast would
    // lose a cent. The amount line then reads "000000000001999", zeros filling it to 15 digits.
    const long long cents = std::llround(amount * 100.0);
    const QString dash = QStringLiteral("-");
    const QStringList lines{QStringLiteral("HRVHUB30"),
                            QStringLiteral("EUR"),
                            QStringLiteral("%1").arg(cents, 15, 10, QLatin1Char('0')),
                            dash,
                            dash,
                            dash,
                            primatelj.left(25),
                            dash,
                            dash,
                            QString(iban).remove(u' '),
                            model,
                            poziv.left(22),
                            dash,
                            opis.left(35)};
    return lines.join(u'\n');
}

// Trimming and upper-casing come first, so " hr01 " gives "HR01". "hr 01" keeps its inner space,
// has five characters and ends as "HR00".
QString hub3Model(const QString &setting)
{
    const QString t = tesmor::trim(setting).toUpper();
    // The size is tested before the two characters are read, so an empty or one-character setting
    // is never indexed past its end.
    auto digits = [](QStringView v) { return v.size() == 2 && v[0].isDigit() && v[1].isDigit(); };
    if (digits(t))
        return QStringLiteral("HR") + t;
    if (t.size() == 4 && t.startsWith(QLatin1String("HR")) && digits(QStringView(t).mid(2)))
        return t;
    return QStringLiteral("HR00");
}

// Collects the digit runs, merges from the front until the date still fits as a fourth part,
// shortens long parts, then drops parts from the end while the whole is too long. A number without
// digits leaves the date alone; with an invalid date as well the result is empty.
QString hub3Reference(const QString &model, const QString &brojPonude, const QDate &date)
{
    if (model == QLatin1String("HR99"))
        return QString();
    constexpr int kMaxParts = 4, kMaxPartDigits = 12, kMaxLength = 22;
    QStringList parts;
    QString run;
    for (const QChar c : brojPonude) {
        // Only ASCII digits count. Several separators in a row end a run once, since the run is
        // empty by the second one.
        if (c >= u'0' && c <= u'9') {
            run += c;
        } else if (!run.isEmpty()) {
            parts << run;
            run.clear();
        }
    }
    // A number that ends in a digit leaves its last run open, so it is closed here.
    if (!run.isEmpty())
        parts << run;
    // The number's first parts run together when the date would make too many.
    while (parts.size() > kMaxParts - 1) {
        // For "1/2/3/2026" the parts 1, 2, 3, 2026 become 12, 3, 2026, and with the date
        // 15.12.2026 the reference is "12-3-2026-15122026". The loop runs only with four or more
        // parts, so parts[1] exists.
        parts[1] = parts[0] + parts[1];
        parts.removeFirst();
    }
    // The end of a long part is kept: "1234567890123" becomes "234567890123".
    for (QString &p : parts)
        if (p.size() > kMaxPartDigits)
            p = p.right(kMaxPartDigits);
    // The date goes in last, so it is the first to go when the length is exceeded.
    // "123456789012/2026" with a date would take 26 characters; without it "123456789012-2026"
    // takes 17 and stays.
    if (date.isValid())
        parts << date.toString(QStringLiteral("ddMMyyyy"));
    // Too long: the last parts go (the date first), never a part cut in two.
    while (parts.size() > 1 && parts.join(u'-').size() > kMaxLength)
        parts.removeLast();
    // By now the text either fits or is a single part of at most 12 digits, so left() is a last
    // bound that cuts nothing.
    return parts.join(u'-').left(kMaxLength);
}

QString pdfFileName(const QString &brojPonude)
{
    return QStringLiteral("ponuda_") + _safeFilePart(brojPonude) + QStringLiteral(".pdf");
}

// The item cells share this size and inset; the head row and the note rows build their own boxes,
// so a change here does not reach them.
NodePtr pdfCell(const QString &t, const QString &family, bool bold, HAlign align, int maxLines)
{
    auto box = std::make_shared<PdfBox>(text(t, TextStyle::of(family, 9, bold), align, Fit::Wrap, maxLines));
    box->padding(QMarginsF(4, 4, 4, 4));
    return box;
}

// Adds up what the items themselves answer, without rounding again. VAT is the difference of the
// two amounts: items of 100.00 and 125.00 give 25.00. The sums must be complete before the payment
// text is made, as it carries v.ukupno.
PonudaPdfValues ponudaPdfValues(const PonudaPdfInput &in)
{
    PonudaPdfValues v;
    for (const PonudaStavka &s : in.offer.stavke) {
        v.iznos += s.iznos();
        v.pdv += s.ukupno() - s.iznos();
        v.ukupno += s.ukupno();
        // One item with a discount opens the column for the whole table.
        if (s.kupcevRabat != 0) // NaN counts as not 0
            v.discountColumn = true;
    }
    const QString broj = in.offer.brojPonude;
    // The placeholder is filled in a stored text as well as in the default. With 16/2026 the
    // default becomes "Plaćanje po ponudi br. 16/2026", 30 characters and so within the 35 that
    // generateHub30Data keeps.
    const QString opis = setting(in.settings, "opis_placanja")
                             .value_or(QStringLiteral("Plaćanje po ponudi br. {BROJ}"))
                             .replace(QStringLiteral("{BROJ}"), broj);
    // Model and reference in the form the barcode's format requires (banking
    // applications refuse a model "00" or a reference with "/").
    const QString model = hub3Model(setting(in.settings, "model").value_or(QStringLiteral("00")));
    // A missing setting and an empty one are the same from here on: without both payee and IBAN,
    // hub3 stays empty.
    const QString primatelj = setting(in.settings, "primatelj").value_or(QString());
    const QString iban = setting(in.settings, "iban").value_or(QString());
    const QString poziv = hub3Reference(model, broj, in.offer.datum.date());
    if (!iban.isEmpty() && !primatelj.isEmpty())
        v.hub3 = generateHub30Data(iban, model, opis, poziv, primatelj, v.ukupno);
    return v;
}

// Works through the page from top to bottom and returns the document not yet laid out. `in` is
// needed only during the call: what the footer uses later is copied into it.
std::shared_ptr<PdfDocument> buildPonudaDocument(const PonudaPdfInput &in, const tesmor::DocumentFaces &faces)
{
    const PonudaPdfValues v = ponudaPdfValues(in);
    // Every text style below is made from the family name this answers, so the fonts have to be
    // loaded before the first node.
    const QString family = tesmor::loadDocumentFaces(faces);
    const QImage logo = decodeLogo(in.logo);
    const Ponuda &o = in.offer;
    const QString dateText = o.datum.date().toString(QStringLiteral("dd.MM.yyyy"));
    const QString validity = QStringLiteral("Valjanost ponude: %1 dana").arg(o.daniValjanja);
    auto reg = [&](double size, QColor c = Qt::black) { return TextStyle::of(family, size, false, c); };
    auto bold = [&](double size, QColor c = Qt::black) { return TextStyle::of(family, size, true, c); };

    auto doc = std::make_shared<PdfDocument>();
    doc->title = QStringLiteral("Ponuda ") + o.brojPonude;
    doc->margins = QMarginsF(18, 16, 18, 16);
    auto header = std::make_shared<PdfRow>();
    header->add(companyHeader(in.profile, in.profile.subtitle.value_or(QString()), family, logo, HeaderVariant::Offer),
                Sizing::fixed(481.8897637795275));
    doc->header = header;
    doc->footerGap = 10;
    // The footer runs after this function has returned, so it captures its strings by value. It
    // also needs a `reg` of its own: the outer one refers to the local `family`, which is gone by
    // then.
    doc->footer = [family, dateText, validity](int page, int count) -> NodePtr {
        auto reg = [&](double size, QColor c = Qt::black) { return TextStyle::of(family, size, false, c); };
        auto row = std::make_shared<PdfRow>();
        row->spread(PdfRow::Spread::SpaceBetween).valign(VAlign::Center);
        row->add(text(QStringLiteral("Datum izrade: ") + dateText, reg(9, kGrey61), HAlign::Left, Fit::Clip, 1));
        row->add(text(validity, reg(11), HAlign::Center, Fit::Clip, 1));
        row->add(text(QStringLiteral("Stranica %1 od %2").arg(tesmor::formatIntHr(page)).arg(tesmor::formatIntHr(count)), reg(9, kGrey61), HAlign::Right,
                      Fit::Clip, 1));
        return row;
    };

    auto &body = doc->body;
    body.push_back(vspace(15));
    body.push_back(text(QStringLiteral("PONUDA br. ") + o.brojPonude, bold(18)));
    body.push_back(vspace(5));
    body.push_back(text(QStringLiteral("Kupac: ") + o.kupac, reg(11)));
    body.push_back(text(QStringLiteral("Datum: ") + dateText, reg(11)));
    body.push_back(text(validity, reg(11)));
    // A missing note and one of blanks only both end up empty here, so neither the box nor the gap
    // above it is added.
    const QString note = tesmor::trim(o.napomena.value_or(QString()));
    if (!note.isEmpty()) {
        body.push_back(vspace(8));
        auto inner = std::make_shared<PdfColumn>();
        inner->add(text(QStringLiteral("Napomena"), bold(10))).space(4).add(text(note, reg(9.5)));
        auto box = std::make_shared<PdfBox>(inner);
        box->padding(QMarginsF(10, 10, 10, 10))
            .background(QColor(0xF5, 0xF5, 0xF5))
            .border(0.5, QColor(0xE0, 0xE0, 0xE0))
            .radius(6);
        // A note may run longer than a page, as a return's does.
        box->flows();
        body.push_back(box);
    }
    body.push_back(vspace(16));

    // Item table.
    std::vector<Sizing> cols{Sizing::fixed(50), Sizing::flex(), Sizing::fixed(50), Sizing::fixed(60),
                             Sizing::fixed(60)};
    // cols, titles and the cells pushed for each item keep one order and one count: six, or seven
    // with the discount. A column added to one of them must be added to all three at the same
    // place.
    QStringList titles{QStringLiteral("Šifra"), QStringLiteral("Naziv"), QStringLiteral("Količina"),
                       QStringLiteral("MPC (€)"), QStringLiteral("VPC (€)")};
    if (v.discountColumn) {
        cols.push_back(Sizing::fixed(50));
        titles << QStringLiteral("Rabat (%)");
    }
    cols.push_back(Sizing::fixed(70));
    titles << QStringLiteral("Iznos (€)");
    auto table = std::make_shared<PdfTable>(cols);
    table->lines(0.4, QColor(0xBD, 0xBD, 0xBD)).header(1, false);
    PdfTable::Row head;
    head.background = QColor(0xEE, 0xEE, 0xEE);
    for (const QString &t : titles) {
        auto cell = std::make_shared<PdfBox>(text(t, bold(10)));
        cell->padding(QMarginsF(4, 6, 4, 6));
        head.cells.push_back(cell);
    }
    table->addRow(std::move(head));
    for (const PonudaStavka &s : o.stavke) {
        PdfTable::Row row;
        row.cells.push_back(pdfCell(s.sifra, family));
        row.cells.push_back(pdfCell(s.naziv, family, false, HAlign::Left, 2));
        row.cells.push_back(pdfCell(n2(s.kolicina), family, false, HAlign::Right));
        row.cells.push_back(pdfCell(n2(s.mpc()), family, false, HAlign::Right));
        row.cells.push_back(pdfCell(n2(round2(s.vpcRaw())), family, false, HAlign::Right));
        // In an open discount column an item without discount still gets a cell, an empty one;
        // leaving it out would move its amount under "Rabat (%)".
        if (v.discountColumn)
            row.cells.push_back(pdfCell(s.kupcevRabat != 0 ? n2(s.kupcevRabat) : QString(), family, false,
                                        HAlign::Right));
        row.cells.push_back(pdfCell(n2(s.iznos()), family, false, HAlign::Right));
        table->addRow(std::move(row));
        const QString itemNote = tesmor::trim(s.napomena);
        if (!itemNote.isEmpty()) {
            PdfTable::Row noteRow;
            // The note row has an entry for every column but fills only index 1, the "Naziv"
            // column, so the note stands under the item's name. Reordering the columns means
            // changing this index.
            noteRow.cells.resize(cols.size());
            auto cell = std::make_shared<PdfBox>(text(itemNote, reg(8, kGrey75)));
            cell->padding(QMarginsF(8, 2, 0, 3));
            noteRow.cells[1] = cell;
            table->addRow(std::move(noteRow));
        }
    }
    body.push_back(table);
    body.push_back(vspace(20));

    // Totals at the right edge.
    auto totals = std::make_shared<PdfColumn>();
    // The three lines print the sums of ponudaPdfValues; the total is the same value the payment
    // code carries, so the paper and the barcode ask for one amount.
    totals->add(text(QStringLiteral("Iznos bez PDV-a: ") + n2(v.iznos) + QStringLiteral(" €"), reg(11), HAlign::Right));
    totals->add(text(QStringLiteral("PDV: ") + n2(v.pdv) + QStringLiteral(" €"), reg(11), HAlign::Right));
    totals->space(4).add(std::make_shared<PdfRule>(0.6, kGrey75)).space(4);
    totals->add(text(QStringLiteral("Ukupno s PDV-om: ") + n2(v.ukupno) + QStringLiteral(" €"),
                     bold(13, QColor(0x2E, 0x7D, 0x32)), HAlign::Right));
    auto totalsRow = std::make_shared<PdfRow>();
    // The empty flexible cell takes the free width and pushes the totals to the right; the payment
    // code below is placed the same way.
    totalsRow->add(hspace(0), Sizing::flex()).add(totals);
    body.push_back(totalsRow);

    body.push_back(vspace(20));
    body.push_back(text(QStringLiteral("Ovaj dokument nije fiskalizirani račun.\nOvaj dokument ne služi za odbitak "
                                       "pretporeza."),
                        reg(9, QColor(0xD3, 0x2F, 0x2F))));
    body.push_back(vspace(10));
    body.push_back(vspace(25));
    const QString line30(30, u'_');
    auto signatures = std::make_shared<PdfRow>();
    signatures->spread(PdfRow::Spread::SpaceBetween)
        .add(text(line30, reg(10), HAlign::Left, Fit::Clip, 1))
        .add(text(line30, reg(10), HAlign::Right, Fit::Clip, 1));
    body.push_back(signatures);
    // Without an author ten underscores are printed, room to write the name by hand.
    auto authors = std::make_shared<PdfRow>();
    authors->spread(PdfRow::Spread::SpaceBetween)
        .add(text(QStringLiteral("Izradio: ") + (in.autor.isEmpty() ? QString(10, u'_') : in.autor), reg(9),
                  HAlign::Left, Fit::Clip, 1))
        .add(text(QStringLiteral("Za kupca"), reg(9), HAlign::Right, Fit::Clip, 1));
    body.push_back(authors);
    if (!v.hub3.isEmpty()) {
        body.push_back(vspace(40));
        auto codeRow = std::make_shared<PdfRow>();
        // The symbol takes bytes, not a QString. ISO 8859-2 holds the Croatian letters, one byte
        // each, and the currency is spelled "EUR" in the text.
        codeRow->add(hspace(0), Sizing::flex()).add(pdf417(iso8859_2(v.hub3), 2, 200, 85), Sizing::fixed(200));
        body.push_back(codeRow);
    }
    return doc;
}

// `in` and `faces` are taken by value because the coroutine outlives the caller's expression;
// `folders` is a reference and must live until the task ends. The document is built before the
// first wait, on the calling thread.
QCoro::Task<QString> generatePonudaPDF(PonudaPdfInput in, FolderResolver &folders, tesmor::DocumentFaces faces)
{
    const std::shared_ptr<PdfDocument> doc = buildPonudaDocument(in, faces);
    // Named, not temporaries: GCC 12 may destroy a temporary of a co_await
    // expression twice, which would release the document under the worker.
    std::function<void()> layout = [doc] { doc->layout(); };
    // Both closures share ownership of the document, so it lasts as long as either job needs it.
    std::function<QByteArray()> render = [doc] { return doc->render(); };
    const QString key = QString::fromLatin1(kPdfFolderKey);
    co_await tesmor::imports::runInWorker(std::move(layout), PdfDocument::thread());
    const QString folder = co_await folders.resolve(key, kPdfFolderTitle);
    // Rendering uses the same thread as the layout and starts only after that job was awaited, so
    // the two never touch the document at once.
    const QByteArray bytes = co_await tesmor::imports::runInWorker<QByteArray>(std::move(render), PdfDocument::thread());
    const QString path = QDir(folder).filePath(fitFileName(pdfFileName(in.offer.brojPonude)));
    // Reached only with the complete bytes in hand, so a failed rendering leaves an earlier file
    // of that name as it was.
    writeFileAtomically(path, bytes);
    co_return path;
}

} // namespace ponude
