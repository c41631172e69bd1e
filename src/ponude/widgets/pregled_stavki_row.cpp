/*
 * Builds one table row from an offer item, plus a matching header, and keeps the first three
 * columns in view during sideways scrolling. The row holds no copy of the item: edits leave
 * through onCellEdited, and refresh brings the item's current texts, totals and colours back into
 * the widgets. FrozenLead lies over the row outside its layout, where a placeholder of the same
 * width keeps the number cells in position. Rows and header take their widths from one column
 * list, and fitTotals then widens the two computed columns together, so it belongs after the
 * refresh that changed their figures.
 */
#include "ponude/widgets/pregled_stavki_row.h"
#include "app/widgets/field_limit_note.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/neu_icon_action.h"
#include "core/offers/round2.h"
#include "ponude/vm/pregled_stavki_logic.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>

using namespace ponude;

namespace {

struct ColumnSpec
{
    QString title;
    int width;
};
// Uredi, Šifra, Naziv, the eight number columns in row order with the two
// computed ones between them, Napomena.
const QList<ColumnSpec> &columns()
{
    // The position in this list is what ties things together: the row's constructor, the two total
    // column constants and the header's object names all use it as an index. A column inserted in
    // the middle shifts all of them.
    static const QList<ColumnSpec> c = {
        {QStringLiteral("Uredi"), 52},          {QStringLiteral("Šifra"), 90},
        {QStringLiteral("Naziv"), 220},         {QStringLiteral("Količina"), 84},
        {QStringLiteral("Nabavna (€)"), 84},    {QStringLiteral("Rabat (%)"), 84},
        {QStringLiteral("PDV (%)"), 84},        {QStringLiteral("Marža (%)"), 84},
        {QStringLiteral("Kupčev rabat (%)"), 92}, {QStringLiteral("MPC (ukupno)"), 104},
        {QStringLiteral("RUC (€)"), 84},        {QStringLiteral("RUC ukupno (€)"), 104},
        {QStringLiteral("MPC jed. (€)"), 84},   {QStringLiteral("Napomena"), 200}};
    return c;
}


// The result refers into the item and is valid only as long as the item is. mpc leaves the switch
// and gets the final return, which also gives columnCount a defined result.
const tesmor::TypedAmount &controllerOf(const PonudaStavka &s, PregledStavkiRow::Column c)
{
    switch (c) {
    case PregledStavkiRow::kolicina: return s.kolicinaController;
    case PregledStavkiRow::nabavna: return s.nabavnaController;
    case PregledStavkiRow::rabat: return s.rabatController;
    case PregledStavkiRow::pdv: return s.pdvController;
    case PregledStavkiRow::marza: return s.marzaController;
    case PregledStavkiRow::kupcevRabat: return s.kupcevRabatController;
    case PregledStavkiRow::ruc: return s.rucController;
    case PregledStavkiRow::mpc:
    case PregledStavkiRow::columnCount: break;
    }
    return s.mpcController;
}

// The colour rule of a number cell: the stored marza or ruc for those two
// columns, the typed value for the others.
bool cellNegative(const PonudaStavka &s, PregledStavkiRow::Column c, const tesmor::TypedAmount &typed)
{
    if (c == PregledStavkiRow::marza)
        return s.marza < 0;
    if (c == PregledStavkiRow::ruc)
        return s.ruc < 0;
    return cellNumber(typed) < 0;
}

// The colours are written with their alpha (HexArgb), since the fill of an unlocked cell is a
// translucent black over the card.
void styleCell(QLineEdit *e, bool unlocked, bool negative)
{
    const QColor err = ::errorColor()(e);
    const QColor accent = TesmorTokens::accent(e);
    const QColor text = negative ? err : TesmorTokens::text(e);
    QString css;
    if (unlocked) {
        const QColor frame = negative ? err : accent;
        QColor fill = TesmorTokens::isDark(e) ? QColor(0, 0, 0, 60) : QColor(0, 0, 0, 14);
        css = QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; background: %2; color: %3;"
                             " padding: 3px 6px; selection-background-color: %4; }")
                  .arg(frame.name(QColor::HexArgb), fill.name(QColor::HexArgb), text.name(QColor::HexArgb),
                       frame.name(QColor::HexArgb));
    } else {
        css = QStringLiteral("QLineEdit { border: none; background: transparent; color: %1; padding: 3px 6px; }")
                  .arg(text.name(QColor::HexArgb));
    }
    // Setting a style sheet makes Qt polish the widget again even when the text is equal, and
    // refresh comes through here for every cell.
    if (e->styleSheet() != css)
        e->setStyleSheet(css);
}

// Selects the whole text when the cell gains the focus or is clicked.
class SelectAllOnFocus : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonRelease) {
            auto *le = static_cast<QLineEdit *>(o);
            // The filter runs before the line edit handles the event, and that handling would move
            // the cursor and undo a selection made now. The zero timer selects afterwards; with
            // the edit as its context, it does nothing if the edit is deleted first.
            QTimer::singleShot(0, le, [le] { le->selectAll(); });
        }
        return false;
    }
};

// The label has no parent yet, so the theme's text colour is read from ref, a widget of the table.
QLabel *plainLabel(const QString &text, int width, const QWidget *ref, int alpha = 220, bool bold = false)
{
    auto *l = new QLabel(text);
    l->setFixedWidth(width);
    l->setFont(TesmorMaterialTheme::font(12.5, bold ? 600 : 400));
    QPalette pal = l->palette();
    QColor c = TesmorTokens::text(ref);
    c.setAlpha(alpha);
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    return l;
}


// Uredi, Šifra and Naziv stay in view.
constexpr int kLeadColumns = 3;
// The computed columns, whose figures grow with the quantities typed.
constexpr int kMpcTotalColumn = 9, kRucTotalColumn = 11;

// fitTotals finds the header's titles by this name, so both sides must build it here.
QString headName(int column) { return QStringLiteral("columnHead%1").arg(column); }
} // namespace

FrozenLead::FrozenLead(QWidget *row, const QList<QWidget *> &cells, int leftMargin, int spacing) : QWidget(row)
{
    setObjectName(QStringLiteral("frozenLead"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(leftMargin, 0, 0, 0);
    h->setSpacing(spacing);
    for (QWidget *c : cells)
        h->addWidget(c);
    // The size hint includes the left margin. For a row that is 6 + 52 + 90 + 220 plus two gaps of
    // 6, so 380.
    m_width = h->sizeHint().width();
    // Its place in the row's layout, where its cells would stand; it holds
    // the row as high as they need (the edit button's shadow was squeezed in
    // a row of number cells).
    m_placeholder = new QWidget(row);
    // The row's own layout already starts after the same left margin, so it is taken off here: 380
    // - 6 = 374, and the next cell begins where it would without the overlay.
    m_placeholder->setFixedSize(m_width - leftMargin, h->minimumSize().height());
    // No layout manages the overlay, so it has to watch the row to follow its height.
    row->installEventFilter(this);
    place();
}

void FrozenLead::setOffset(int offset)
{
    offset = std::max(0, offset);
    if (offset == m_offset)
        return;
    // When the table is scrolled by 120, the row's left edge lies 120 px outside the view; placing
    // the lead at x = 120 puts it back at the visible edge. The repaint is needed because the
    // background depends on whether the offset is 0.
    m_offset = offset;
    place();
    update();
}

void FrozenLead::place()
{
    setGeometry(m_offset, 0, m_width, parentWidget()->height());
    // The row's number cells are created after the lead and so stack above it. Raising it on each
    // placement keeps it on top of them.
    raise();
}

bool FrozenLead::eventFilter(QObject *o, QEvent *e)
{
    if (o == parentWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
        place();
    // The row still has to handle its own resize and layout events, so nothing is swallowed.
    return false;
}

void FrozenLead::paintEvent(QPaintEvent *)
{
    // Unscrolled it lies where its cells belong and hides nothing.
    if (m_offset == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), TesmorNeuTheme::of(this).baseColor);
    // The fill above covers the tint the row painted beneath, so it is repeated here with the same
    // colour and alpha. In the header the parent is not a PregledStavkiRow, the cast gives null
    // and no tint is drawn.
    if (auto *row = qobject_cast<PregledStavkiRow *>(parentWidget()); row && row->negativeTint()) {
        QColor c = ::errorColor()(this);
        c.setAlpha(TesmorTokens::isDark(this) ? 46 : 34);
        // One pixel is left free at the top and bottom, as in the row's own tinted shape.
        p.fillRect(QRectF(rect()).adjusted(0, 1, 0, -1), c);
    }
    // Where the scrolled cells go under it.
    QColor edge = TesmorTokens::stroke(this);
    p.fillRect(QRectF(width() - 1, 0, 1, height()), edge);
}

// The lock state is fixed for the row's lifetime: it decides here which cells get handlers, focus
// and a limit note, so changing it takes a new row.
PregledStavkiRow::PregledStavkiRow(const leave_guard::GuardedPage &, const PonudaStavka &item, bool unlocked,
                                   QWidget *parent)
    : QWidget(parent), m_unlocked(unlocked)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(6, 4, 6, 4);
    h->setSpacing(6);
    const auto &cols = columns();
    // The handlers read onEdit and onCellEdited when they fire, so the owner can set them after
    // construction. The guarded pointer covers a row that is already gone.
    QPointer<PregledStavkiRow> self(this);
    auto *edit = new NeuIconAction(QStringLiteral("edit"),
                                   unlocked ? QStringLiteral("Uredi stavku") : QStringLiteral("Otključajte uređivanje"),
                                   unlocked ? std::function<void()>([self] {
                                       if (self && self->onEdit)
                                           self->onEdit();
                                   })
                                            : std::function<void()>(),
                                   32);
    edit->setObjectName(QStringLiteral("editItem"));
    m_edit = edit;
    auto *editHost = new QWidget;
    editHost->setFixedWidth(cols[0].width);
    auto *eh = new QHBoxLayout(editHost);
    eh->setContentsMargins(0, 0, 0, 0);
    eh->addWidget(edit, 0, Qt::AlignCenter);
    auto *sifra = plainLabel(item.sifra, cols[1].width, this, 220, true);
    sifra->setObjectName(QStringLiteral("sifraCell"));
    auto *name = plainLabel(QString(), cols[2].width, this);
    name->setObjectName(QStringLiteral("nazivCell"));
    // The name is cut to the column's width less 4 px; the tooltip keeps it whole.
    name->setText(name->fontMetrics().elidedText(item.naziv, Qt::ElideRight, cols[2].width - 4));
    name->setToolTip(item.naziv);
    // The layout's margin and spacing are handed over so that the lead's cells stand exactly where
    // the row would have put them.
    m_lead = new FrozenLead(this, {editHost, sifra, name}, h->contentsMargins().left(), h->spacing());
    h->addWidget(m_lead->placeholder());

    const auto numberCell = [&](Column c, int width) {
        auto *e = new QLineEdit;
        controllerOf(item, c).shown().showIn(e);
        e->setObjectName(QStringLiteral("cell%1").arg(int(c)));
        e->setFixedWidth(width);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setReadOnly(!unlocked);
        e->setFocusPolicy(unlocked ? Qt::StrongFocus : Qt::NoFocus);
        e->setFont(TesmorMaterialTheme::font(12.5, 500));
        e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        if (unlocked) {
            e->installEventFilter(new SelectAllOnFocus(e));
            // textEdited reports only the user's typing, not setText, so rewriting a cell from
            // code does not come back as an edit.
            connect(e, &QLineEdit::textEdited, this, [self, c](const QString &t) {
                if (self && self->onCellEdited)
                    self->onCellEdited(c, t);
            });
        }
        m_cells[c] = e;
        h->addWidget(e);
    };
    // The calls follow the visual order, and the column numbers skip 9 and 11, which belong to the
    // two computed labels placed between the cells.
    numberCell(kolicina, cols[3].width);
    numberCell(nabavna, cols[4].width);
    numberCell(rabat, cols[5].width);
    numberCell(pdv, cols[6].width);
    numberCell(marza, cols[7].width);
    numberCell(kupcevRabat, cols[8].width);
    auto *mpcTotal = plainLabel(QString(), cols[kMpcTotalColumn].width, this, 230, true);
    mpcTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_mpcTotal = mpcTotal;
    h->addWidget(mpcTotal);
    numberCell(ruc, cols[10].width);
    auto *rucTotal = plainLabel(QString(), cols[kRucTotalColumn].width, this, 230, true);
    rucTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_rucTotal = rucTotal;
    h->addWidget(rucTotal);
    numberCell(mpc, cols[12].width);

    // The dash stands for an empty note only in a locked row; in an editable one it would become
    // part of the text.
    m_note = new QLineEdit(unlocked ? item.napomena : (item.napomena.isEmpty() ? QStringLiteral("—") : item.napomena));
    m_note->setObjectName(QStringLiteral("noteCell"));
    m_note->setFixedWidth(cols[13].width);
    m_note->setReadOnly(!unlocked);
    m_note->setFocusPolicy(unlocked ? Qt::StrongFocus : Qt::NoFocus);
    m_note->setFont(TesmorMaterialTheme::font(12.5, 400));
    // A long note shows its beginning rather than its end.
    m_note->setCursorPosition(0);
    styleCell(m_note, unlocked, false);
    // The note stops at its limit and says it under the cell.
    auto *noteBox = new QWidget;
    auto *nv = new QVBoxLayout(noteBox);
    nv->setContentsMargins(0, 0, 0, 0);
    nv->setSpacing(2);
    nv->addWidget(m_note);
    if (unlocked) {
        auto *limit = new FieldLimitNote(m_note, tesmor::limits::offer::opis, noteBox);
        limit->setFixedWidth(cols[13].width);
        nv->addWidget(limit);
    }
    h->addWidget(noteBox, 0, Qt::AlignTop);
    h->addStretch(1);
    // This must come last: refresh uses every number cell and both total labels without checking
    // for null. It also sets the first colours and the tint.
    refresh(item);
}

QString PregledStavkiRow::cellText(Column c) const { return m_cells[c] ? m_cells[c]->text() : QString(); }
QString PregledStavkiRow::mpcTotalText() const { return static_cast<QLabel *>(m_mpcTotal)->text(); }
QString PregledStavkiRow::rucTotalText() const { return static_cast<QLabel *>(m_rucTotal)->text(); }

void PregledStavkiRow::refresh(const PonudaStavka &item)
{
    for (int i = 0; i < columnCount; ++i) {
        const auto c = Column(i);
        QLineEdit *e = m_cells[c];
        // The focused cell is left alone, as rewriting it would disturb the text and cursor while
        // the user types.
        if (!e->hasFocus())
            controllerOf(item, c).shown().showIn(e);
        // The colour is still updated for the focused cell, from what is typed in it. The note
        // cell is not touched by refresh at all.
        styleCell(e, m_unlocked, cellNegative(item, c, e->text()));
    }
    static_cast<QLabel *>(m_mpcTotal)->setText(priceFormat(item.ukupno()));
    static_cast<QLabel *>(m_rucTotal)->setText(priceFormat(item.rucUkupno()));
    const bool negative = isNegative(item);
    // The flag is stored before the repaint because this row's paintEvent and the lead's both read
    // it; an unchanged state costs no repaint.
    if (negative != m_negative) {
        m_negative = negative;
        update();
    }
}

void PregledStavkiRow::paintEvent(QPaintEvent *)
{
    if (!m_negative)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = ::errorColor()(this);
    c.setAlpha(TesmorTokens::isDark(this) ? 46 : 34);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}


// Margins and spacing match the rows' at the sides, which keeps the titles over their cells. The
// widget is returned without a parent, so the caller takes it over.
QWidget *PregledStavkiRow::headerRow()
{
    auto *head = new QWidget;
    auto *hh = new QHBoxLayout(head);
    hh->setContentsMargins(6, 0, 6, 4);
    hh->setSpacing(6);
    QList<QWidget *> lead;
    for (int i = 0; i < columns().size(); ++i) {
        const ColumnSpec &c = columns()[i];
        auto *l = plainLabel(c.title, c.width, head, 170, true);
        l->setObjectName(headName(i));
        l->setWordWrap(true);
        // The first three titles are held back for the frozen part; the others go straight into
        // the layout.
        if (lead.size() < kLeadColumns)
            lead << l;
        else
            hh->addWidget(l);
    }
    auto *frozen = new FrozenLead(head, lead, hh->contentsMargins().left(), hh->spacing());
    // The lead can be built only once its titles are collected, so its placeholder is put in front
    // of the titles already added.
    hh->insertWidget(0, frozen->placeholder());
    hh->addStretch(1);
    return head;
}

// The search starts from the column's own width each time, so the column also shrinks again when
// the figures get shorter. With an own width of 104 and a figure 118 px wide without margin, the
// result is 118 + 4 = 122 for all rows and the title. Without rows the title gets its own width
// back, and a null header is skipped.
void PregledStavkiRow::fitTotals(QWidget *header, const QList<PregledStavkiRow *> &rows)
{
    const auto fit = [&](int column, QWidget *PregledStavkiRow::*cell) {
        int width = columns()[column].width;
        for (const PregledStavkiRow *r : rows) {
            auto *label = static_cast<QLabel *>(r->*cell);
            width = std::max(width, label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() + 4);
        }
        // Labels that already have the width are passed over, which spares their rows a new
        // layout.
        for (PregledStavkiRow *r : rows)
            if (r->*cell && (r->*cell)->width() != width)
                (r->*cell)->setFixedWidth(width);
        if (auto *head = header ? header->findChild<QWidget *>(headName(column)) : nullptr)
            head->setFixedWidth(width);
    };
    fit(kMpcTotalColumn, &PregledStavkiRow::m_mpcTotal);
    fit(kRucTotalColumn, &PregledStavkiRow::m_rucTotal);
}
