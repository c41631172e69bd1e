/*
 * Draws a ranked list of products with a quantity view and a money view, the latter with chips to
 * choose the metric. The constructor and setParams store the parameters in m_p, and rebuild makes
 * the header and the rows from them, unless setParams finds that nothing visible has changed. Taps
 * go out through the callbacks in m_p, looked up at the moment of the tap, and the card does not
 * change its own metric: it waits for the caller to pass new parameters. Order and values are
 * taken as given, with no sorting or summing here.
 */
#include "app/widgets/analysis/top_card.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/icon_tile.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "utils/hr_format.h"
#include "core/sales/sales_table_logic.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/analysis/metric_data.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The texts are pointers to string literals, which live as long as the program, so the struct can
// be returned by value. They are read as UTF-8 where they become a QString.
struct MetricLook
{
    const char *chipLabel;
    QColor chipColor;
    const char *chipIcon;
    const char *title;
    const char *headerIcon;
};

MetricLook lookOf(FinanceMetric m)
{
    switch (m) {
    case FinanceMetric::revenue:
        return {"Prihod", QColor(0x00, 0x89, 0x7B), "shopping_bag", "Top 10 artikala (prihod)", "euro"};
    case FinanceMetric::profit:
        return {"Zarada", QColor(0x2E, 0x7D, 0x32), "euro", "Top 10 artikala (zarada)", "payments"};
    case FinanceMetric::vat:
        return {"PDV", QColor(0xD8, 0x43, 0x15), "shopping_cart_checkout", "Top 10 artikala (PDV)", "receipt"};
    case FinanceMetric::base:
        return {"Osnovica", QColor(0x15, 0x65, 0xC0), "trending_down", "Top 10 artikala (osnovica)", "wallet"};
    case FinanceMetric::cost:
        return {"Nabava", QColor(0x6A, 0x1B, 0x9A), "trending_up", "Top 10 artikala (nabavna vrijednost)",
                "shopping_cart_checkout"};
    }
    // Reached only by a value outside the five enumerators. The call ends at once because revenue
    // has its own case, and with no default label a compiler can warn when a new metric lacks one.
    return lookOf(FinanceMetric::revenue);
}

} // namespace

TopCard::TopCard(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    // Kept for the card's whole life; rebuild empties this layout and fills it again.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    rebuild();
}

void TopCard::setParams(Params p)
{
    // The screens render on every change of their state. A card that shows
    // the same keeps its rows and chips (which call through m_p), so a press
    // that began before such a render ends on the chip it began on.
    const bool same = p.items == m_p.items && p.viewMode == m_p.viewMode && p.topMetric == m_p.topMetric &&
                      p.allowedMetrics == m_p.allowedMetrics && bool(p.onOpen) == bool(m_p.onOpen) &&
                      bool(p.onMetricChanged) == bool(m_p.onMetricChanged);
    // Stored even when the card stays as it is, so the chips and rows already on screen reach the
    // callbacks passed last. Those were compared only as set or not set, which is what decides
    // whether a row can be opened or an unselected chip tapped.
    m_p = std::move(p);
    if (same)
        return;
    rebuild();
    // The chip that had the focus went with the rebuild and the card held it
    // meanwhile: the keys go on from the chosen metric's new chip.
    if (hasFocus())
        for (TesmorMetricChip *chip : m_chips)
            if (chip->params().selected) {
                chip->setFocus(Qt::OtherFocusReason);
                break;
            }
}

// The metric matters only in the money view; in the quantity view topMetric is ignored.
QString TopCard::title() const
{
    if (m_p.viewMode == SalesViewMode::qty)
        return QStringLiteral("Top 10 najprodavanijih artikala");
    return QString::fromUtf8(lookOf(m_p.topMetric).title);
}

// Uses qty whatever the list is ranked by. A product without a unit falls back to KOM, so a
// quantity of 3 ends in " KOM".
QString TopCard::fmtQty(const TopProduct &p)
{
    const QString unit = p.jmj.isEmpty() ? QStringLiteral("KOM") : p.jmj;
    return tesmor::formatQtyHr(p.qty) + QLatin1Char(' ') + unit;
}

// The same field, value, is read as a quantity with its unit or as an amount in euros, depending
// on the mode. The caller must have filled it for the mode it passes, as nothing is converted
// here.
QString TopCard::fmtValue(const TopProduct &p, SalesViewMode mode)
{
    if (mode == SalesViewMode::qty) {
        const QString unit = p.jmj.isEmpty() ? QStringLiteral("KOM") : p.jmj;
        return tesmor::formatQtyHr(p.value) + QLatin1Char(' ') + unit;
    }
    return tesmor::formatMoneyHrEur(p.value);
}

// Returns the header and refills m_chips along the way, so it belongs to a rebuild and is not a
// plain getter. In the quantity view the list ends up empty.
QWidget *TopCard::header()
{
    const bool money = m_p.viewMode == SalesViewMode::finance;
    const QColor glow = money ? metricGlow(this, m_p.topMetric).value(0) : analysis_ui::secondary(this);
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new IconTile(money ? QString::fromUtf8(lookOf(m_p.topMetric).headerIcon)
                                      : QStringLiteral("trending_up"),
                                glow));
    auto *title = new DsText(this->title(), 16, 600, onSurface(235, 230));
    title->setMaxLines(1);
    row->addWidget(title, 1);
    // Shows how many items were passed, not the ten named in the title: four products show 4.
    auto *count = new DsText(tesmor::formatIntHr(m_p.items.size()), 12, 700, onSurface(200, 190));
    row->addWidget(TesmorNeuPlus::frame(count, this, QMargins(10, 4, 10, 4), NeuState::inset, 999));
    col->addLayout(row);
    m_chips.clear();
    if (money) {
        QList<FinanceMetric> offered = m_p.allowedMetrics;
        // An empty list of allowed metrics means no restriction, so the chips then offer all of
        // kFinanceMetrics.
        if (offered.isEmpty())
            offered = QList<FinanceMetric>(kFinanceMetrics.begin(), kFinanceMetrics.end());
        auto *chipRow = new QWidget;
        auto *chips = new QHBoxLayout(chipRow);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(8);
        for (FinanceMetric m : offered) {
            const MetricLook look = lookOf(m);
            TesmorMetricChipParams cp;
            cp.label = QString::fromUtf8(look.chipLabel);
            cp.icon = QString::fromUtf8(look.chipIcon);
            cp.color = look.chipColor;
            cp.radius = 12;
            cp.style = TesmorMetricChipStyle::solid;
            cp.selected = m == m_p.topMetric;
            if (cp.selected) {
                // Chosen, not switched off: it stays at full strength and a
                // tap on it changes nothing.
                cp.onTap = [] {};
            } else if (m_p.onMetricChanged) {
                // The callback is looked up when the chip is tapped, not when it is made, because
                // setParams may replace m_p while keeping the chip. Without a callback an
                // unselected chip gets no tap action.
                cp.onTap = [this, m] {
                    // A copy: the call re-renders the card, which replaces m_p.
                    const auto changed = m_p.onMetricChanged;
                    if (changed)
                        changed(m);
                };
            }
            auto *chip = new TesmorMetricChip(cp);
            m_chips << chip;
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setWidget(chipRow);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The vertical scroll bar is off, so the height has to hold the whole chip row: a row 36
        // high gives an area of 48. Chips that do not fit the width are reached by scrolling
        // sideways.
        scroll->setFixedHeight(chipRow->sizeHint().height() + 12);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        scroll->viewport()->setAutoFillBackground(false);
        chipRow->setAutoFillBackground(false);
        col->addWidget(scroll);
    }
    return box;
}

// Replaces what the card shows, in one of two forms. Without items the header and a short message
// share one raised frame, and m_rows stays empty and m_hint false; otherwise the header, a
// scrolling list and perhaps a hint follow each other.
void TopCard::rebuild()
{
    clearLayout(m_layout);
    m_rows.clear();
    m_hint = false;
    const bool money = m_p.viewMode == SalesViewMode::finance;
    // One colour for the whole list: it serves the value's text, its capsule and the bands behind
    // the rows, so they change together with the metric.
    const QColor glow = money ? metricGlow(this, m_p.topMetric).value(0) : analysis_ui::secondary(this);
    if (m_p.items.empty()) {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        col->addWidget(header());
        col->addWidget(new DsText(QStringLiteral("Nema podataka."), 13, 500, onSurface(160, 160)));
        m_layout->addWidget(TesmorNeuPlus::frame(body, this, QMargins(14, 14, 14, 14), NeuState::raised, 16));
        return;
    }
    m_layout->addWidget(header());
    m_layout->addSpacing(12);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(0);
    const bool dark = TesmorTokens::isDark(this);
    // The rank is simply the position, so the items have to arrive already sorted, best first.
    for (size_t i = 0; i < m_p.items.size(); ++i) {
        const TopProduct &item = m_p.items[i];
        if (i > 0) {
            auto *divider = new QFrame;
            divider->setFixedHeight(14);
            divider->setFrameShape(QFrame::NoFrame);
            auto *line = new QFrame(divider);
            // The line is in no layout and would not follow a resize, so it is made 4000 wide and
            // its parent clips it. At y 7 in a height of 14 it sits in the middle.
            line->setGeometry(0, 7, 4000, 1);
            QColor c = TesmorMaterialTheme::scheme(dark).onSurface;
            c.setAlpha(dark ? 26 : 18);
            line->setStyleSheet(QStringLiteral("background:%1;").arg(c.name(QColor::HexArgb)));
            rows->addWidget(divider);
        }
        auto *content = new QWidget;
        auto *h = new QHBoxLayout(content);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto *rank = new DsText(tesmor::formatIntHr(i + 1), 13, 700, onSurface(220, 210));
        rank->setAlignment(Qt::AlignCenter);
        auto *rankBox = TesmorNeuPlus::frame(rank, this, QMargins(0, 0, 0, 0), NeuState::inset, 12);
        rankBox->setFixedSize(34, 34);
        h->addWidget(rankBox);
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        auto *name = new DsText(item.name, 13.5, 600, onSurface(235, 230));
        name->setMaxLines(1);
        auto *code = new DsText(item.sku, 12, 500, onSurface(160, 160));
        code->setMaxLines(1);
        names->addWidget(name);
        names->addWidget(code);
        h->addLayout(names, 1);
        // In the money view the value is an amount, so the quantity gets a capsule of its own. In
        // the quantity view the value already is the quantity.
        if (money) {
            auto *qty = new DsText(fmtQty(item), 12, 500, onSurface(200, 190));
            h->addWidget(TesmorNeuPlus::frame(qty, this, QMargins(8, 3, 8, 3), NeuState::inset, 999));
        }
        auto *value = new DsText(fmtValue(item, m_p.viewMode), 13, 700, fixedColor(glow));
        auto *capsule = dsSurface(value, QMargins(10, 4, 10, 4), [glow, money](const QWidget *w) {
            return dsStyle(w, 0, 0.65, 0.25, 999, TesmorTokens::tint(w, glow, money ? 30 : 18, money ? 24 : 14),
                           glow);
        });
        h->addWidget(capsule);
        std::function<void()> open;
        if (m_p.onOpen) {
            // Copied, because item refers into m_p.items, which setParams replaces even when it
            // keeps the rows. A reference held by the row would then point to nothing.
            const QString sku = item.sku;
            open = [this, sku] {
                // Copied before the call for the same reason as in the chips: opening may lead to
                // new parameters, which would replace the function while it runs.
                const auto onOpen = m_p.onOpen;
                if (onOpen)
                    onOpen(sku);
            };
        }
        std::optional<QColor> band;
        // Counts from 1, so ranks 2, 4, 6 and so on get the faint band. The first row stays plain.
        if ((i + 1) % 2 == 0) {
            QColor b = glow;
            b.setAlpha(dark ? 10 : 8);
            band = b;
        }
        auto *row = new analysis_ui::TapRow(content, open, band, 14, QMargins(8, 8, 8, 8));
        m_rows << row;
        rows->addWidget(row);
    }
    rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The height is fixed at 300 however many items there are. Longer lists scroll inside the
    // card, and short ones are held at the top by the stretch after the last row.
    scroll->setFixedHeight(300);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    m_layout->addWidget(scroll);
    // The advice to tap a row appears only when rows can be opened, and m_hint records that it is
    // shown.
    if (m_p.onOpen) {
        m_hint = true;
        m_layout->addSpacing(10);
        m_layout->addWidget(new DsText(QStringLiteral("Savjet: klikni artikl za detalje."), 12, 600, onSurface(160, 160)));
    }
}
