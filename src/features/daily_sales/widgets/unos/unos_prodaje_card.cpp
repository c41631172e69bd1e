/*
 * Shows and edits one day's amounts as a table of three sellers by two sales types, with sums per
 * row and per column. The constructor builds the widgets once; setParams() afterwards only changes
 * their texts, state and actions. The caller's form comes in through setParams(), and typed text
 * goes out through the callbacks kept in m_p, which the cells look up at the moment of each edit.
 * Saving first takes the focus from the field being edited, so that its commit reaches the caller
 * before the save starts.
 */
#include "features/daily_sales/widgets/unos/unos_prodaje_card.h"

#include "app/widgets/shared_press_work.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "utils/hr_format.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_pill.h"
#include "features/daily_sales/widgets/unos/money_cell.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using tesmor::over;
using tesmor::withAlpha;

namespace {

// The employee cell: a tinted bubble with the row icon, then the name.
class EmployeeCell : public QWidget
{
public:
    EmployeeCell(const QString &label, const QString &icon, QColor tint) : m_label(label), m_icon(icon), m_tint(tint)
    {
        // The height matches the fixed 38 of MoneyCell, so a name and its amounts line up in the
        // row.
        setMinimumSize(150, 38);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred vertically: at the minimum height of 38 the circle starts at (38 - 30) / 2 = 4.
        // The inset of 6 on each side then leaves 30 - 12 = 18 for the icon, the same 18 that is
        // passed to its painter.
        const QRectF bubble(0, (height() - 30) / 2.0, 30, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(TesmorTokens::tint(this, m_tint, 22, 16));
        p.drawEllipse(bubble);
        TesmorIcons::paint(p, bubble.adjusted(6, 6, -6, -6), m_icon,
                           withAlpha(TesmorTokens::text(this), TesmorTokens::isDark(this) ? 220 : 200), 18);
        p.setFont(TesmorMaterialTheme::font(12.5, 600));
        p.setPen(TesmorTokens::text(this));
        // The name starts 10 pixels after the bubble's right edge. It is neither wrapped nor
        // shortened, so a name longer than the column is cut at the right.
        p.drawText(QRectF(40, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    QString m_label, m_icon;
    QColor m_tint;
};

// The shaded total row behind its cells.
class SubtotalBackground : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TesmorTokens::tint(this, QColor::fromRgba(0xFFFFB74D), 14, 12));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// Highlighting adds a tinted fill and border and changes nothing else. The colours are functions
// of the widget, so each call reads the theme in force at that time. They hold accent by copy
// because the look is returned and outlives this function.
DsNeuButton::Look actionLook(const QString &label, const QString &icon, bool highlighted)
{
    DsNeuButton::Look l;
    l.icon = icon;
    l.label = label;
    l.corner = 14;
    l.depths = {0, -4, 5.2, 4.2};
    auto accent = [](const QWidget *w) { return TesmorTokens::accent(w); };
    if (highlighted) {
        l.fill = [accent](const QWidget *w, bool) { return over(withAlpha(accent(w), TesmorTokens::isDark(w) ? 18 : 14), neuBase(w)); };
        l.border = [accent](const QWidget *w, bool) { return withAlpha(accent(w), TesmorTokens::isDark(w) ? 70 : 55); };
    }
    l.iconColor = [accent](const QWidget *w, bool) { return accent(w); };
    return l;
}

} // namespace

UnosProdajeCard::UnosProdajeCard(const leave_guard::GuardedPage &form, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UnosProdajeCard"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *header = dsCardHeader(QStringLiteral("point_of_sale"), QStringLiteral("Unos prodaje"),
                                [](const QWidget *w) { return TesmorTokens::accent(w); });
    m_pill = new NeuPill(QString(), QString(), fixedColor(Qt::transparent));
    m_pill->hide();
    // The cast is unchecked: it holds only while dsCardHeader() gives its widget a horizontal
    // layout.
    static_cast<QHBoxLayout *>(header->layout())->addWidget(m_pill);
    col->addWidget(header);
    col->addWidget(new DsText(QStringLiteral("Unos za odabrani dan"), 12.5, 500, onSurface(175, 160)));

    // The table.
    auto *table = new QWidget;
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const QStringList headings{QStringLiteral("Zaposlenik"), QStringLiteral("Maloprodaja"),
                               QStringLiteral("Veleprodaja"), QStringLiteral("Ukupno")};
    for (int c = 0; c < headings.size(); ++c) {
        auto *h = new DsText(headings[c], 12.5, 600, onSurface(200, 185));
        h->setAlignment((c == 3 ? Qt::AlignRight : (c == 0 ? Qt::AlignLeft : Qt::AlignHCenter)) | Qt::AlignVCenter);
        grid->addWidget(h, 0, c);
    }
    struct RowDef
    {
        Employee e;
        QString label, icon;
        quint32 tint;
    };
    // The order here is the order on screen: the headings fill grid row 0, these take rows 1 to 3,
    // and r is 4 after the loop, which is the total row.
    const QList<RowDef> rows{{Employee::rosvika, QStringLiteral("Rosvika"), QStringLiteral("people"), 0xFFFCE7F3},
                             {Employee::melvira, QStringLiteral("Melvira"), QStringLiteral("people"), 0xFFF3E8FF},
                             {Employee::web, QStringLiteral("Web"), QStringLiteral("public"), 0xFFDBEAFE}};
    int r = 1;
    for (const RowDef &row : rows) {
        grid->addWidget(new EmployeeCell(row.label, row.icon, QColor::fromRgba(row.tint)), r, 0);
        for (SalesType t : {SalesType::maloprodaja, SalesType::veleprodaja}) {
            // Copied for the callbacks, which outlive the local list that row refers to.
            const Employee e = row.e;
            auto *cell = new MoneyCell(
                form,
                QStringLiteral("0"),
                [this, e, t](const tesmor::TypedAmount &typed) {
                    // Looked up in m_p at each edit instead of being bound now, so a later
                    // setParams() redirects the cell without rebuilding it.
                    if (m_p.onDraft)
                        m_p.onDraft(e, t, typed);
                },
                [this, e, t](const tesmor::TypedAmount &typed) {
                    if (m_p.onCommit)
                        m_p.onCommit(e, t, typed);
                },
                true, 120, QColor());
            // Stands in for the invalid QColor() passed above: MoneyCell prefers the function once
            // one is set.
            cell->setAccentFunction([t](const QWidget *w) {
                return t == SalesType::maloprodaja ? TesmorTokens::shift1(w) : TesmorTokens::shift2(w);
            });
            cell->setObjectName(QStringLiteral("MoneyCell_%1_%2").arg(daily_sales::toString(e), daily_sales::toString(t)));
            // setParams() walks this map, so a cell left out of it would get neither values nor
            // the enabled state.
            m_cells[{e, t}] = cell;
            grid->addWidget(cell, r, t == SalesType::maloprodaja ? 1 : 2, Qt::AlignHCenter);
        }
        auto *total = new DsText(QString(), 12.5, 600, onSurface(235, 230));
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        total->setMinimumWidth(110);
        m_rowTotals[row.e] = total;
        grid->addWidget(total, r, 3);
        ++r;
    }
    // Total row over a shaded background spanning the four columns.
    grid->addWidget(new SubtotalBackground, r, 0, 1, 4);
    // Added after the background that fills the same grid cells: later siblings paint on top, so
    // the labels have to follow it.
    auto *subLabel = new DsText(QStringLiteral("Ukupno"), 12.5, 700, onSurface(235, 230));
    subLabel->setContentsMargins(10, 0, 0, 0);
    subLabel->setMinimumHeight(36);
    grid->addWidget(subLabel, r, 0);
    m_sub[0] = new DsText(QString(), 12.5, 600, [](const QWidget *w) { return TesmorTokens::shift1(w); });
    m_sub[1] = new DsText(QString(), 12.5, 600, [](const QWidget *w) { return TesmorTokens::shift2(w); });
    m_sub[2] = new DsText(QString(), 12.5, 700, onSurface(235, 230));
    m_sub[0]->setAlignment(Qt::AlignCenter);
    m_sub[1]->setAlignment(Qt::AlignCenter);
    m_sub[2]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_sub[2]->setContentsMargins(0, 0, 10, 0);
    // m_sub counts the amount columns, the grid counts the names too: m_sub[0] stands in grid
    // column 1 under the retail cells, m_sub[2] in column 3.
    for (int c = 0; c < 3; ++c)
        grid->addWidget(m_sub[c], r, c + 1);
    grid->setColumnStretch(0, 1);

    // Accent colours of the cells follow the theme: set them on every change.
    auto *scroll = new QScrollArea;
    scroll->setWidget(table);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Below this width the table stops shrinking and the horizontal bar takes over. The vertical
    // bar is switched off, so the area asks for the table's full height itself; otherwise the
    // lower rows could be cut with no bar to reach them.
    table->setMinimumWidth(560);
    scroll->setMinimumHeight(table->sizeHint().height() + 4);
    col->addWidget(dsInset(scroll, QMargins(8, 8, 8, 8), 16));
    // A cell that is no amount is named right under the table.
    m_refusal = new DsText(QString(), 12.5, 600, errorColor());
    m_refusal->setObjectName(QStringLiteral("CellRefusal"));
    m_refusal->hide();
    col->addWidget(m_refusal);

    // Buttons at the right end.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = new DsNeuButton(actionLook(QStringLiteral("Spremi"), QStringLiteral("save"), true));
    m_save->setObjectName(QStringLiteral("SaveButton"));
    m_send = new DsNeuButton(actionLook(QStringLiteral("Pošalji"), QStringLiteral("send"), false));
    m_send->setObjectName(QStringLiteral("SendButton"));
    buttons->addWidget(m_save);
    buttons->addSpacing(10);
    buttons->addWidget(m_send);
    col->addLayout(buttons);
    // Both write the day's takings (sending stores them first): a press of
    // either keeps both inert until its work has ended.
    sharePressWork({m_save, m_send});

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dsCard(body));
    // Has to come last, since it writes to the cells, labels and buttons made above. The defaults
    // give an empty form, a hidden pill and two buttons without an action until the caller sets
    // its own params.
    setParams(Params{});
}

void UnosProdajeCard::pressSave()
{
    // End editing first: the focused cell commits its text on losing the
    // focus, so the save reads the committed amount.
    QPointer<UnosProdajeCard> self(this);
    // The commit runs inside clearFocus() and calls back into the caller, which may destroy this
    // card or pass new params. That is why the guard is tested and m_p.onSave read only
    // afterwards. If the save button has the focus, the cell has already lost it and committed.
    if (QWidget *fw = QApplication::focusWidget(); fw && fw != m_save)
        fw->clearFocus();
    if (self && m_p.onSave) {
        // A copy is run because the save may lead to setParams(), which overwrites m_p and would
        // destroy the function while it is still executing.
        auto save = m_p.onSave;
        save();
    }
}

void UnosProdajeCard::setParams(const Params &p)
{
    // Stored before the cells are touched: disabling a focused cell makes it commit at once, and
    // that commit goes out through m_p.
    m_p = p;
    for (auto &[key, cell] : m_cells) {
        // The enabled state comes before the value. MoneyCell ignores setValue() while it has the
        // focus, and disabling takes the focus away, so in the other order a cell disabled in
        // mid-edit would miss its new value. A cell that stays enabled and focused keeps what the
        // user is typing.
        cell->setCellEnabled(p.enabled);
        cell->setValue(p.form.get(key.first, key.second));
    }
    for (auto &[e, label] : m_rowTotals) {
        // Row sums are worked out here from the form, while the column sums below arrive ready in
        // formTotals, so the caller has to take both from the same state. With 1000 and 234.5 the
        // row reads "1.234,50 €".
        const double sum = p.form.asDouble(e, SalesType::maloprodaja) + p.form.asDouble(e, SalesType::veleprodaja);
        label->setText(tesmor::formatMoneyHr(sum) + QStringLiteral(" €"));
    }
    const std::optional<QString> refusal = p.form.refusal();
    m_refusal->setText(refusal.value_or(QString()));
    m_refusal->setVisible(refusal.has_value());
    m_sub[0]->setText(tesmor::formatMoneyHr(p.formTotals.mp) + QStringLiteral(" €"));
    m_sub[1]->setText(tesmor::formatMoneyHr(p.formTotals.vp) + QStringLiteral(" €"));
    m_sub[2]->setText(tesmor::formatMoneyHr(p.formTotals.total) + QStringLiteral(" €"));

    // No timer clears the pill: "Spremljeno" stays until a later call passes another state.
    switch (p.saveState) {
    case SaveState::idle:
        m_pill->hide();
        break;
    case SaveState::saving:
        m_pill->set(QStringLiteral("Spremanje…"), QStringLiteral("hourglass_empty"), fixedColor(QColor::fromRgba(0xFFFFD54F)));
        m_pill->show();
        break;
    case SaveState::success:
        m_pill->set(QStringLiteral("Spremljeno"), QStringLiteral("check_circle"), fixedColor(QColor::fromRgba(0xFF69F0AE)));
        m_pill->show();
        break;
    case SaveState::error:
        m_pill->set(QStringLiteral("Greška"), QStringLiteral("error_outline"), fixedColor(QColor::fromRgba(0xFFFF5252)));
        m_pill->show();
        break;
    }

    const bool saving = p.saveState == SaveState::saving;
    m_save->setLabel(saving ? QStringLiteral("Spremanje…") : QStringLiteral("Spremi"));
    // The action goes through pressSave() and not straight to onSave, so that an open edit is
    // committed first. Without onSave the button must get an empty function, as that is what
    // disables it; a lambda that merely did nothing would leave it looking active.
    m_save->setAction(p.onSave ? std::function<void()>([this] { pressSave(); }) : std::function<void()>());
    m_send->setAction(p.onSend);
}

MoneyCell *UnosProdajeCard::cell(Employee e, SalesType t) const
{
    // A pair without a cell gives null, which the caller has to expect.
    const auto it = m_cells.find({e, t});
    return it == m_cells.end() ? nullptr : it->second;
}

QString UnosProdajeCard::rowTotalText(Employee e) const
{
    const auto it = m_rowTotals.find(e);
    return it == m_rowTotals.end() ? QString() : it->second->text();
}

// A column outside 0 to 2 gives an empty text instead of reading past the array.
QString UnosProdajeCard::subtotalText(int column) const { return column >= 0 && column < 3 ? m_sub[column]->text() : QString(); }
