/*
 * Shows the days of a period as a table of rounded row boxes, with a title above and a row count
 * and a button to the top below. Each row is painted in two layers: DailyTableView::paintEvent()
 * draws the boxes, then the base class has DailyCellDelegate draw the texts over them. Both use
 * the same row heights and 6 px gaps, so these must change together. DailyTable::setStats() passes
 * the days to the model, switches between rows and empty state, and refreshes the footer.
 */
#include "features/daily_sales/widgets/reports/daily_table.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "utils/hr_format.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "features/daily_sales/widgets/reports/daily_table_model.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QVariantAnimation>

using tesmor::over;
using tesmor::withAlpha;

namespace {
constexpr int kHeaderRowHeight = 44; // 9 + text + 9, then the gap of 6 under it
constexpr int kRowHeight = 36;       // 6 above the box, then 8 + text + 8
// Equals the sum of the model's column widths, 130 + 7 * 110 = 900, so the row boxes reach at
// least to the end of the last column.
constexpr int kMinWidth = 900;

// Paints just the text of a cell. It draws no background, since the view has already drawn a box
// across the whole row and a filled cell would cover it.
class DailyCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const QWidget *w = opt.widget;
        const bool dark = TesmorTokens::isDark(w);
        const bool header = index.data(DailyTableModel::IsHeaderRole).toBool();
        const bool strong = index.data(DailyTableModel::StrongRole).toBool();
        // Leaves out the gap between rows so the text is centred in the box: the header has its 6
        // px below, a day row has them above.
        const QRect box = header ? opt.rect.adjusted(0, 0, 0, -6) : opt.rect.adjusted(0, 6, 0, 0);
        const QRect text = box.adjusted(10, 0, -10, 0);
        const QFont f = TesmorMaterialTheme::font(12.5, header ? 700 : (strong ? 600 : 400), 0.1);
        p->save();
        p->setFont(f);
        p->setPen(withAlpha(TesmorTokens::text(w), header ? (dark ? 200 : 185)
                                                           : strong ? (dark ? 235 : 230) : (dark ? 210 : 200)));
        const int align = index.data(Qt::TextAlignmentRole).toInt();
        // A text too wide for its cell ends in an ellipsis instead of running into the next
        // column.
        p->drawText(text, align, QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        p->restore();
    }
};
} // namespace

// ---------------------------------------------------------------- view

DailyTableView::DailyTableView(QWidget *parent) : QTableView(parent)
{
    setItemDelegate(new DailyCellDelegate(this));
    setShowGrid(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Fixed sections keep the user from dragging rows or columns out of step with the painted
    // boxes.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(10);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setSelectionMode(NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    // The row boxes are drawn on the viewport before the cells, and the surface of the frame shows
    // through between them.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
}

QColor DailyTableView::rowFill(int dayIndex) const
{
    const bool dark = TesmorTokens::isDark(this);
    // The step between odd and even rows is an alpha of 4 in both themes: 10 against 6 in dark, 14
    // against 10 in light.
    const int a = dayIndex % 2 == 1 ? (dark ? 10 : 14) : (dark ? 6 : 10);
    return over(withAlpha(TesmorTokens::text(this), a), TesmorTokens::surface(this));
}

void DailyTableView::paintEvent(QPaintEvent *e)
{
    {
        // This painter lives in a block of its own because it must be finished before
        // QTableView::paintEvent() opens another one on the same viewport.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = TesmorTokens::isDark(this);
        // The boxes are painted by hand, so they have to follow the sideways scrolling themselves:
        // scrolled by 120, they start at x = -120.
        const int x0 = -horizontalScrollBar()->value();
        const int w = std::max(kMinWidth, viewport()->width());
        // rowAt() gives -1 where there is no row. At the top this becomes row 0; at the bottom it
        // means the rows end above the lower edge, so the last row of the model is taken. Without
        // a model, last stays -1 and the loop does not run.
        const int first = std::max(0, rowAt(0));
        int last = rowAt(viewport()->height());
        if (last < 0)
            last = model() ? model()->rowCount() - 1 : -1;
        for (int r = first; r <= last; ++r) {
            const int y = rowViewportPosition(r);
            const int h = rowHeight(r);
            // The header keeps its gap below the box, so a height of 44 leaves a strip of 38
            // including its outline.
            if (r == 0) {
                // The header row: a soft, slightly sunk strip.
                const QRectF box(x0 + 0.5, y + 0.5, w - 1, h - 6 - 1);
                p.setPen(QPen(TesmorTokens::stroke(this), 1));
                p.setBrush(over(withAlpha(TesmorTokens::text(this), dark ? 14 : 18), TesmorTokens::surface(this)));
                p.drawRoundedRect(box, 12, 12);
                continue;
            }
            // The half pixel centres the 1 px outline on whole pixels. For a row height of 36 the
            // box starts at y + 6.5 and is 29 high, which with the outline covers 6 to 36.
            const QRectF box(x0 + 0.5, y + 6 + 0.5, w - 1, h - 6 - 1);
            p.setPen(QPen(TesmorTokens::stroke(this), 1));
            // Table row 1 is day 0, because row 0 is the header.
            p.setBrush(rowFill(r - 1));
            p.drawRoundedRect(box, 12, 12);
        }
    }
    QTableView::paintEvent(e);
}

// ---------------------------------------------------------------- table

DailyTable::DailyTable(int height, QWidget *parent)
    : QWidget(parent), m_model(new DailyTableModel(this)), m_scrollAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("DailyTable"));
    setFixedHeight(height);

    m_view = new DailyTableView;
    m_view->setModel(m_model);
    const QList<int> widths = DailyTableModel::columnWidths();
    for (int c = 0; c < widths.size(); ++c)
        m_view->setColumnWidth(c, widths[c]);
    m_view->setRowHeight(0, kHeaderRowHeight);
    // Every setDays() resets the model, so the header's own height is applied again afterwards;
    // the rows otherwise use the default of 36.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_view->setRowHeight(0, kHeaderRowHeight); });

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // Title row of the frame.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(dsIconTile(QStringLiteral("calendar_month"), 34, 18,
                                   [](const QWidget *w) { return TesmorTokens::accent(w); },
                                   [](const QWidget *w) {
                                       const QColor a = TesmorTokens::accent(w);
                                       return dsStyle(w, 2.6, 0.85, 0.18, 12, TesmorTokens::tint(w, a, 18, 14),
                                                      withAlpha(a, TesmorTokens::isDark(w) ? 120 : 100));
                                   }));
    auto *title = new DsText(QStringLiteral("Detalji po danima"), 15, 600, onSurface(235, 225));
    titleRow->addWidget(title, 1);
    col->addLayout(titleRow);

    // The table area: rows, or the empty state.
    auto *area = new QWidget;
    // The order of the pages matters: index 0 is the table and index 1 the empty state, as
    // setStats() and showsEmptyState() expect.
    m_stack = new QStackedLayout(area);
    m_stack->addWidget(m_view);
    auto *empty = new QWidget;
    auto *ecol = new QVBoxLayout(empty);
    ecol->addStretch(1);
    ecol->addWidget(new DsIcon(QStringLiteral("calendar_month"), 42, onSurface(150, 135)), 0, Qt::AlignHCenter);
    ecol->addSpacing(10);
    auto *e1 = new DsText(QStringLiteral("Nema podataka za odabrani period."), 14.5, 600, onSurface(230, 220));
    e1->setAlignment(Qt::AlignCenter);
    auto *e2 = new DsText(QStringLiteral("Promijeni filtere ili period."), 12.5, 400, onSurface(180, 165));
    e2->setAlignment(Qt::AlignCenter);
    ecol->addWidget(e1);
    ecol->addSpacing(6);
    ecol->addWidget(e2);
    ecol->addStretch(1);
    m_stack->addWidget(empty);
    col->addWidget(TesmorNeuPlus::frame(area, this, QMargins(8, 8, 8, 8), NeuState::inset, 14), 1);

    // Footer.
    auto *footer = new QHBoxLayout;
    m_count = new DsText(QString(), 12.5, 400, onSurface(175, 160));
    footer->addWidget(m_count, 1);
    m_toTop = new QPushButton(QStringLiteral("Na vrh"));
    m_toTop->setObjectName(QStringLiteral("DailyTableToTop"));
    m_toTop->setFlat(true);
    m_toTop->setCursor(Qt::PointingHandCursor);
    m_toTop->setIcon(TesmorIcons::icon(QStringLiteral("vertical_align_top"), TesmorTokens::accent(this), 18));
    m_toTop->setFont(TesmorMaterialTheme::font(12.5, 600));
    footer->addWidget(m_toTop);
    col->addLayout(footer);
    connect(m_toTop, &QPushButton::clicked, this, &DailyTable::scrollToTop);

    m_scrollAnim->setDuration(220);
    m_scrollAnim->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only produces numbers; this connection turns each into a scroll position.
    connect(m_scrollAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_view->verticalScrollBar()->setValue(v.toInt()); });

    auto *frame = dsSurface(body, QMargins(14, 14, 14, 12), [](const QWidget *w) {
        return TesmorNeuPlus::style(w, NeuState::raised, 18);
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // Has to come last, as it uses the model, the stack, the count text and the button. It starts
    // the table in its empty state.
    setStats(PeriodStats{});
}

void DailyTable::setStats(const PeriodStats &stats)
{
    // A scroll still running for the former days would otherwise go on moving the new ones.
    m_scrollAnim->stop();
    m_model->setDays(stats.daily);
    m_stack->setCurrentIndex(stats.daily.isEmpty() ? 1 : 0);
    updateFooter();
}

bool DailyTable::showsEmptyState() const { return m_stack->currentIndex() == 1; }

QString DailyTable::footerText() const { return m_count->text(); }

void DailyTable::updateFooter()
{
    m_count->setText(QStringLiteral("Redaka: ") + tesmor::formatIntHr(m_model->dayCount()));
    m_toTop->setEnabled(m_model->dayCount() > 0);
}

void DailyTable::scrollToTop()
{
    if (m_model->dayCount() == 0)
        return;
    // Starts again from where the bar is now, so a second click during the animation continues
    // without a jump.
    m_scrollAnim->stop();
    m_scrollAnim->setStartValue(m_view->verticalScrollBar()->value());
    m_scrollAnim->setEndValue(0);
    m_scrollAnim->start();
}
