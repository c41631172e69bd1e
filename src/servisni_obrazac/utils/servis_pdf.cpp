/*
 * Turns the intake form's value map into the printed acknowledgement and then into PDF bytes.
 * buildServisDocument first checks the values that must have a fixed type, then loads the
 * letterhead and the font family, and finally appends nodes to the document body in the order they
 * are printed. The small lambdas inside it share one set of text styles and paddings, so cells,
 * boxes and tick lists look alike. generatePdf builds the document in the calling coroutine and
 * leaves layout and rendering to the documents' worker thread.
 */
#include "servisni_obrazac/utils/servis_pdf.h"

#include "core/api/api_exception.h"
#include "core/imports/import_worker.h"
#include "core/pdf/pdf_document.h"
#include "servisni_obrazac/models/servis_values.h"

#include <QImage>
#include <QPainter>
#include <mutex>

// Stands outside namespace servis because Q_INIT_RESOURCE declares the resource's init function
// where it is used; inside a namespace it would name a function that does not exist and fail to
// link.
static void initServisResources() { Q_INIT_RESOURCE(servis); }

namespace servis {

using namespace pdf;
using Fit = PdfText::Fit;

namespace {

// Adjacent literals join with nothing between them, so each piece but the last must end in a
// space. The text contains no line breaks and is printed as one justified paragraph.
const QString kLegal = QStringLiteral(
    "Ukoliko Kupac ne preuzme svoj uređaj predan na servisiranje u roku od 6 mjeseci od primitka obavijesti "
    "Prodajnog mjesta poslane preporučenom poštom na gore navedenu adresu, Kupac izrijekom pristaje da se navedeni "
    "uređaj smatra napuštenom stvari sukladno članku 132. Zakona o vlasništvu i drugim stvarnim pravima te da "
    "Prodajno mjesto s istim može postupati kao s pokretnom stvari koju nitko nema u svom vlasništvu sukladno "
    "članku 131. Zakona o vlasništvu i drugim stvarnim pravima. Prodajno mjesto zadržava pravo naplatiti Kupcu "
    "eventualni trošak servisiranja Kupčevog uređaja ako je taj trošak serviseru podmirilo Prodajno mjesto umjesto "
    "Kupca.");

// The tick box as a node of its own: the layer has squares but no dots.
class TickBox : public Node
{
public:
    explicit TickBox(bool ticked) : m_ticked(ticked) {}
    double naturalWidth(const Metrics &) override { return 12; }
    // Ignores the offered width: the box stays 12 × 12 in a narrow column too, and naturalWidth
    // reports the same 12.
    double layout(const Metrics &, double) override
    {
        m_width = 12;
        m_height = 12;
        return m_height;
    }
    void paint(QPainter &p, QPointF at) const override
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        // The 1 pt pen is centred on the outline. Starting at 0.5 with a side of 11 puts the
        // stroke between 0 and 12, exactly the size layout reports.
        p.drawRect(QRectF(at + QPointF(0.5, 0.5), QSizeF(11, 11)));
        if (m_ticked) {
            // Without a pen the dot stays 6 wide; a 1 pt outline would make it 7. The offset of 3
            // centres it, as 3 + 6 + 3 = 12.
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawEllipse(QRectF(at + QPointF(3, 3), QSizeF(6, 6)));
        }
        p.restore();
    }

private:
    bool m_ticked;
};

// Marked noreturn so that the callers can go straight on to converting the value after their
// check. The message carries the map key, not the printed label.
[[noreturn]] void wrongKind(const QString &key)
{
    throw TesmorException(QStringLiteral("Exception: Neispravna vrijednost polja %1.").arg(key));
}

// Checks the stored type and does not rely on conversion: a date kept as text is refused even
// where QVariant could parse it. A missing key yields an invalid QVariant and is refused as well.
QDateTime requiredDate(const QVariantMap &m, const QString &key)
{
    const QVariant v = m.value(key);
    if (v.typeId() != QMetaType::QDateTime || !v.toDateTime().isValid())
        wrongKind(key);
    return v.toDateTime();
}

// A plain toBool would read a missing key as false, and the form would then print "Van jamstva"
// for a value nobody gave. The type check turns that into an error.
bool requiredFlag(const QVariantMap &m, const QString &key)
{
    const QVariant v = m.value(key);
    if (v.typeId() != QMetaType::Bool)
        wrongKind(key);
    return v.toBool();
}

// Drops the time of day and ends with a dot: 5 March 2024 gives "05.03.2024.".
QString dateText(const QDateTime &d) { return d.toString(QStringLiteral("dd.MM.yyyy.")); }

QImage loadLetterhead(const QString &path)
{
    // The letterhead's default path lies in the compiled-in resources, so they are registered
    // before the first load. call_once makes concurrent first callers wait until that is done.
    static std::once_flag once;
    std::call_once(once, initServisResources);
    QImage img(path);
    // QImage reports a missing file and undecodable data alike, as a null image; throwing here
    // keeps a form without its letterhead from being printed.
    if (img.isNull())
        throw TesmorException(QStringLiteral("Exception: Zaglavlje se ne može učitati: %1").arg(path));
    return img;
}

} // namespace

NodePtr drawBox(bool ticked) { return std::make_shared<TickBox>(ticked); }

std::shared_ptr<PdfDocument> buildServisDocument(const QVariantMap &values, const tesmor::DocumentFaces &faces,
                                                 const QString &letterheadPath)
{
    // The required values are read before the image and fonts are loaded, so a wrong one throws
    // before that work starts.
    const QDateTime predaja = requiredDate(values, keys::datumPredaje);
    const bool jamstvo = requiredFlag(values, keys::jamstvo);
    const bool jamstveniList = requiredFlag(values, keys::jamstveniList);
    // Unlike the hand-over date, the purchase date may be missing or invalid: that throws nothing
    // and only leaves its row out further down.
    const QVariant kupnjaValue = values.value(keys::datumKupnje);
    const std::optional<QDateTime> kupnja =
        kupnjaValue.typeId() == QMetaType::QDateTime && kupnjaValue.toDateTime().isValid()
            ? std::optional<QDateTime>(kupnjaValue.toDateTime())
            : std::nullopt;
    const QStringList ostecenja = values.value(keys::ostecenja).toStringList();
    const QStringList oprema = values.value(keys::oprema).toStringList();
    // A missing key gives an empty string, so the label is still printed with nothing after it.
    auto val = [&](const QString &k) { return values.value(k).toString(); };

    const QImage letterhead = loadLetterhead(letterheadPath);
    const QString family = tesmor::loadDocumentFaces(faces);
    const TextStyle normal = TextStyle::of(family, 11);
    const TextStyle small = TextStyle::of(family, 7);
    const TextStyle caption10 = TextStyle::of(family, 10);
    const TextStyle item9 = TextStyle::of(family, 9);
    const QMarginsF inner(6, 6, 6, 6);

    // Has padding but no border, since the table draws the lines around its cells; bordered below
    // is for boxes standing alone.
    auto cell = [&](const QString &t) {
        auto box = std::make_shared<PdfBox>(text(t, normal));
        box->padding(inner);
        return box;
    };
    auto bordered = [&](NodePtr child) {
        auto box = std::make_shared<PdfBox>(std::move(child));
        box->padding(inner).border(1, Qt::black);
        return box;
    };
    // Each row must bring as many cells as there are columns; the rows are taken by value so that
    // their nodes can be moved into the table.
    auto table = [&](std::vector<Sizing> cols, std::vector<std::vector<NodePtr>> rows) {
        auto t = std::make_shared<PdfTable>(std::move(cols));
        t->lines(1, Qt::black);
        for (auto &cells : rows) {
            PdfTable::Row r;
            r.cells = std::move(cells);
            t->addRow(std::move(r));
        }
        return t;
    };
    auto tickItem = [&](bool ticked, const QString &label) {
        auto row = std::make_shared<PdfRow>();
        row->valign(VAlign::Center).gap(4);
        row->add(drawBox(ticked)).add(text(label, item9, HAlign::Left, Fit::Clip, 1));
        return row;
    };
    auto tickFlow = [&](std::vector<std::pair<bool, QString>> items) {
        auto flow = std::make_shared<PdfFlow>(16, 6);
        for (const auto &[ticked, label] : items)
            flow->add(tickItem(ticked, label));
        return bordered(flow);
    };

    auto doc = std::make_shared<PdfDocument>();
    doc->margins = QMarginsF(32, 32, 32, 32);
    auto &body = doc->body;

    auto head = std::make_shared<PdfRow>();
    head->add(std::make_shared<PdfImage>(letterhead, 481.89, 95, PdfImage::Mode::Cover));
    body.push_back(head);
    body.push_back(vspace(8));
    body.push_back(text(QStringLiteral("POTVRDA O PRIMITKU UREĐAJA NA SERVIS"), TextStyle::of(family, 14, true),
                        HAlign::Center));
    body.push_back(vspace(8));
    body.push_back(table({Sizing::flex(), Sizing::flex()},
                         {{cell(QStringLiteral("Prodajno mjesto: ") + val(keys::prodajnoMjesto)),
                           cell(QStringLiteral("Datum predaje: ") + dateText(predaja))}}));
    body.push_back(vspace(8));
    body.push_back(text(QStringLiteral("Podaci o korisniku uređaja"), normal));
    body.push_back(table({Sizing::flex(), Sizing::flex()},
                         {{cell(QStringLiteral("Ime: ") + val(keys::ime)),
                           cell(QStringLiteral("MSISDN: ") + val(keys::msisdn))},
                          {cell(QStringLiteral("Prezime: ") + val(keys::prezime)),
                           cell(QStringLiteral("E-mail: ") + val(keys::email))}}));
    body.push_back(vspace(8));
    body.push_back(text(QStringLiteral("Podaci o uređaju"), normal));

    // Both boxes hang on the one flag, the second on its negation, so exactly one of them is
    // ticked.
    auto warranty = std::make_shared<PdfRow>();
    warranty->valign(VAlign::Center);
    warranty->add(text(QStringLiteral("Vrsta kvara: "), normal, HAlign::Left, Fit::Clip, 1))
        .add(drawBox(jamstvo))
        .add(hspace(4))
        .add(text(QStringLiteral("Jamstveni"), normal, HAlign::Left, Fit::Clip, 1))
        .add(hspace(16))
        .add(drawBox(!jamstvo))
        .add(hspace(4))
        .add(text(QStringLiteral("Van jamstva"), normal, HAlign::Left, Fit::Clip, 1));
    auto warrantyCell = std::make_shared<PdfBox>(warranty);
    warrantyCell->padding(inner);
    std::vector<std::vector<NodePtr>> deviceRows{
        {cell(QStringLiteral("Proizvođač: ") + val(keys::proizvodjac)), cell(QStringLiteral("Model: ") + val(keys::model))},
        {cell(QStringLiteral("Serijski broj: ") + val(keys::serijskiBroj)), warrantyCell}};
    // The row needs both a warranty and a valid purchase date; a date left over from before the
    // warranty was switched off is not printed. The empty second cell fills the row up to the
    // table's two columns.
    if (jamstvo && kupnja)
        deviceRows.push_back({cell(QStringLiteral("Datum kupnje: ") + dateText(*kupnja)), cell(QString())});
    body.push_back(table({Sizing::flex(), Sizing::flex()}, std::move(deviceRows)));
    body.push_back(vspace(8));
    body.push_back(text(QStringLiteral("Opis kvara:"), normal));
    // The two free texts may run longer than a page: their boxes go on
    // over the next pages.
    auto flowing = [&](const QString &t) {
        auto box = bordered(text(t, normal));
        box->flows();
        return box;
    };
    body.push_back(flowing(val(keys::opisKvara)));
    body.push_back(vspace(8));
    body.push_back(text(QStringLiteral("Napomena:"), normal));
    body.push_back(flowing(val(keys::napomena)));
    body.push_back(vspace(8));
    body.push_back(text(QStringLiteral("Uočena oštećenja prilikom preuzimanja uređaja:"), caption10));
    // The first box is derived from the list being empty. The others are ticked by exact text, so
    // an entry that is not among damageLabels() clears the first box without ticking another.
    std::vector<std::pair<bool, QString>> damage{{ostecenja.isEmpty(), QStringLiteral("NEMA VIDLJIVIH OŠTEĆENJA")}};
    for (const QString &l : damageLabels())
        damage.emplace_back(ostecenja.contains(l), l);
    body.push_back(tickFlow(std::move(damage)));
    body.push_back(vspace(12));
    body.push_back(text(QStringLiteral("Oprema uz uređaj:"), caption10));
    std::vector<std::pair<bool, QString>> accessories{{oprema.isEmpty(), QStringLiteral("NIŠTA NIJE PRILOŽENO")},
                                                      {jamstveniList, QStringLiteral("JAMSTVENI LIST")}};
    for (const QString &l : accessoryLabels())
        accessories.emplace_back(oprema.contains(l), l);
    body.push_back(tickFlow(std::move(accessories)));
    body.push_back(vspace(24));
    body.push_back(text(kLegal, small, HAlign::Justify));
    body.push_back(vspace(24));
    const QString line34(34, u'_');
    // Line and caption form one text with a line break in it, which keeps each caption under the
    // left end of its own line.
    auto signatures = std::make_shared<PdfRow>();
    signatures->spread(PdfRow::Spread::SpaceBetween)
        .add(text(line34 + QStringLiteral("\nPotpis ovlaštene osobe"), small, HAlign::Left, Fit::Clip))
        .add(text(line34 + QStringLiteral("\nPotpis Kupca"), small, HAlign::Left, Fit::Clip));
    body.push_back(signatures);
    body.push_back(vspace(24));
    body.push_back(text(QString(41, u'_'), small, HAlign::Left, Fit::Clip, 1));
    body.push_back(text(QStringLiteral("Datum preuzimanja servisiranog uređaja i potpis korisnika"), small));
    return doc;
}

// The arguments are taken by value because the coroutine can outlive the caller's variables. What
// buildServisDocument throws is kept in the task and reaches the caller when it awaits the result.
QCoro::Task<QByteArray> generatePdf(QVariantMap values, tesmor::DocumentFaces faces)
{
    // The letterhead path is left at its default. Building before the hand-over means that a wrong
    // value fails without the worker being involved.
    const std::shared_ptr<PdfDocument> doc = buildServisDocument(values, faces);
    // Named, not temporaries: GCC 12 may destroy a temporary of a co_await
    // expression twice, which would release the document under the worker.
    std::function<QByteArray()> work = [doc] {
        // Layout has to come first, as the builder returns a document that is not laid out yet.
        // The captured shared pointer keeps the document alive while the worker uses it.
        doc->layout();
        return doc->render();
    };
    QByteArray bytes = co_await tesmor::imports::runInWorker<QByteArray>(std::move(work), PdfDocument::thread());
    co_return bytes;
}

} // namespace servis
