/*
 * Draws the paged table of an article's sales lines and passes its taps on to ProductDetailsVM.
 * The column list of the view model sets the width, order and alignment of both the headings and
 * the row cells, so the two line up without sharing a layout. A tap starts a sort or a page load
 * and does not touch the widgets; the view model's changed signal then runs sync(), which copies
 * titles, busy marks and pager state into them. The row widgets are the costly part, so sync()
 * leaves them to rebuildRows(), which compares revision numbers first.
 */
#include "features/sales/widgets/product_lines_table.h"

#include "app/theme/color_math.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "features/sales/vm/product_details_vm.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

using tesmor::withAlpha;

namespace {
// Used by the headings and the rows alike; with different paddings the heading text would no
// longer stand over its column.
constexpr int kCellPadding = 10;
constexpr int kRowHeight = 38;
constexpr int kTableHeight = 420;
// A lower limit only. Columns keep their own widths when the table is wider, and the rest of the
// row bar stays empty on the right.
constexpr int kTableMinWidth = 730;
// Written as ARGB with full alpha and read with QColor::fromRgba, which keeps the alpha byte.
constexpr QRgb kNegativeRed = 0xFFFF5252;

// An index into this list identifies a column everywhere here: the heading, the cell text, the
// cell colour and the argument of sortByColumn().
const auto &cols() { return ProductDetailsVM::columns(); }

// The text colour of a cell: fixed alphas of the on-surface colour, the
// earnings by their sign.
QColor cellColour(const QWidget *w, int column, double profit)
{
    const QColor on = TesmorTokens::text(w);
    switch (column) {
    case 0: return withAlpha(on, 170);
    case 1: return withAlpha(on, 200);
    // The earnings column is found by its position, so a change of the column order must be
    // carried over to this switch. A profit of 4.2 gets the accent and -4.2 the red, while exactly
    // 0 keeps the on-surface colour at full strength.
    case 5:
        if (profit > 0)
            return TesmorTokens::shift1(w);
        if (profit < 0)
            return QColor::fromRgba(kNegativeRed);
        return on;
    default: return withAlpha(on, 220);
    }
}

// Qt 6.4 cannot ask the font for tabular figures; the numeric columns are
// right-aligned so amounts still line up at their last digit.
QFont cellFont() { return TesmorMaterialTheme::font(12.5, 600); }
} // namespace

// ---------------------------------------------------------------- heading

ProductLinesHeading::ProductLinesHeading(int width, bool numeric, QWidget *parent)
    : TesmorPressable(parent), m_numeric(numeric)
{
    // The width is the column's own, the same number that cellRect() adds up, so it must stay
    // fixed and not be stretched by a layout.
    setFixedSize(width, 34);
    // Each press flips the order; a quicker press than the load overtakes it.
    setEachPressCounts(true);
}

void ProductLinesHeading::setText(const QString &text)
{
    // sync() sets every heading on each change of the view model, so an unchanged text returns
    // here and costs no repaint.
    if (text == m_text)
        return;
    m_text = text;
    // The text is painted by hand and not held by a child label, so assistive tools can learn it
    // only from the accessible name.
    setAccessibleName(text);
    update();
}

QSize ProductLinesHeading::sizeHint() const { return size(); }

void ProductLinesHeading::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered() || isPressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(TesmorTokens::text(this), isPressed() ? 22 : 12));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 3, -2, -3), 8, 8);
    }
    // The font has to be set before fontMetrics() is read below, because the painter measures with
    // its current font and the text would otherwise be cut at the wrong place.
    p.setFont(TesmorMaterialTheme::font(12, 600));
    p.setPen(withAlpha(TesmorTokens::text(this), 160));
    // Padding comes off both sides: a column 100 wide leaves 80 for the text, and a longer one
    // ends in an ellipsis.
    const QRectF r = QRectF(rect()).adjusted(kCellPadding, 0, -kCellPadding, 0);
    const QString shown = p.fontMetrics().elidedText(m_text, Qt::ElideRight, int(r.width()));
    p.drawText(r, (m_numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, shown);
}

// ---------------------------------------------------------------- row

ProductLinesRow::ProductLinesRow(const SaleRecord &line, QWidget *parent)
    : QWidget(parent), m_profit(ProductDetailsVM::lineProfit(line))
{
    // The cell texts are made once here and kept, so painting does no formatting and the row does
    // not refer to the sale record afterwards. The profit is kept as a number besides, since the
    // colour depends on its sign.
    for (int c = 0; c < int(cols().size()); ++c)
        m_texts << ProductDetailsVM::cellText(line, c);
    setFixedHeight(kRowHeight);
    setMinimumWidth(kTableMinWidth);
}

QSize ProductLinesRow::sizeHint() const { return QSize(kTableMinWidth, kRowHeight); }

QColor ProductLinesRow::cellColor(int column) const { return cellColour(this, column, m_profit); }

// Adds up the widths of the columns to the left. With widths of 90, 200 and 80, column 2 starts at
// 290 and is 80 wide; column 0 starts at 0. The index must be one of the existing columns, as the
// list is read without a range check.
QRectF ProductLinesRow::cellRect(int column) const
{
    double x = 0;
    for (int c = 0; c < column; ++c)
        x += cols()[size_t(c)].width;
    return QRectF(x, 0, cols()[size_t(column)].width, height());
}

void ProductLinesRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    NeuStyle s = TesmorNeuPlus::style(this, NeuState::flat, 12);
    // A faint edge, so the flat bars read as rows on the sunk table.
    s.border = {true, TesmorTokens::neutralBorder(this, 22, 18), 1.0};
    // Half a pixel in on each side, so that an edge 1 px wide along the outline is not clipped by
    // the widget's bounds.
    NeuPaint::surface(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s, dark);
    p.setFont(cellFont());
    // Measured with the same font that the painter was given, so the ellipsis falls where the
    // drawn text really ends.
    const QFontMetrics fm(cellFont());
    for (int c = 0; c < int(cols().size()); ++c) {
        const QRectF r = cellRect(c).adjusted(kCellPadding, 0, -kCellPadding, 0);
        p.setPen(cellColor(c));
        p.drawText(r, (cols()[size_t(c)].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   fm.elidedText(m_texts[c], Qt::ElideRight, int(r.width())));
    }
}

// ---------------------------------------------------------------- card

ProductLinesTable::ProductLinesTable(ProductDetailsVM *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("ProductLinesTable"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    const ColorFn accent = [](const QWidget *w) { return TesmorTokens::shift1(w); };
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(dsCardHeader(QStringLiteral("list"), QStringLiteral("Linije prodaje (ovaj artikl)"), accent), 1);
    m_pill = new NeuPill(QString(), QStringLiteral("list"), accent);
    titleRow->addWidget(m_pill, 0, Qt::AlignVCenter);
    m_spinner = new DsSpinner(18, 2.4);
    titleRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    col->addLayout(titleRow);

    m_progress = new NeuProgressIndeterminate;
    m_progress->setBarHeight(2);
    m_progress->setCorner(1);
    m_progress->setFixedHeight(2);
    col->addWidget(m_progress);

    // One scroll view for both directions, so the heading row scrolls sideways
    // with the rows and stays at the top of them.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ProductLinesContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    // The 4 extra pixels are the left and right margins of 2 set below, which leaves the rows
    // their full minimum width.
    content->setMinimumWidth(kTableMinWidth + 4);
    auto *rowsCol = new QVBoxLayout(content);
    rowsCol->setContentsMargins(2, 2, 2, 2);
    rowsCol->setSpacing(0);
    auto *headRow = new QWidget;
    auto *headLay = new QHBoxLayout(headRow);
    headLay->setContentsMargins(0, 0, 0, 0);
    headLay->setSpacing(0);
    for (int c = 0; c < int(cols().size()); ++c) {
        auto *h = new ProductLinesHeading(cols()[size_t(c)].width, cols()[size_t(c)].numeric);
        // Both this pointer and m_vm become null when their object is destroyed, so a late tap
        // does nothing. The column index is captured by value, since the loop variable is gone by
        // the time of a tap.
        QPointer<ProductLinesTable> self(this);
        h->setOnPressed([self, c] {
            if (self && self->m_vm)
                tesmor::fireAndForget(self->m_vm->sortByColumn(c), "article lines: sort");
        });
        m_headings << h;
        headLay->addWidget(h);
    }
    // Takes up the spare width, so the headings stay packed to the left like the cells under them.
    headLay->addStretch(1);
    auto *headBar = TesmorNeuPlus::frame(headRow, this, QMargins(0, 2, 0, 2), NeuState::raised, 12);
    headBar->setObjectName(QStringLiteral("ProductLinesHeadingBar"));
    rowsCol->addWidget(headBar);
    rowsCol->addSpacing(6);
    auto *rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    rowsCol->addWidget(rowsHost);
    // Keeps a short page at the top instead of spreading its rows over the height.
    rowsCol->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ProductLinesScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content grow with the viewport but not shrink below its minimum width; in a
    // narrower window it scrolls sideways instead.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->setWidget(content);
    // setWidget makes the content fill its background; it lies on the card instead.
    content->setAutoFillBackground(false);
    auto *inset = dsInset(m_scroll, QMargins(8, 8, 8, 8), 14);
    // The height does not depend on the number of rows, so the pager stays in place when the last
    // page is short.
    inset->setFixedHeight(kTableHeight);
    col->addWidget(inset);

    auto *pagerRow = new QHBoxLayout;
    pagerRow->setSpacing(10);
    m_pager = new DsText(QString(), 13, 600, onSurface(200, 190));
    pagerRow->addWidget(m_pager, 1);
    m_prev = new NeuSoftButton({.label = QStringLiteral("Prethodna"), .icon = QStringLiteral("chevron_left"),
                                .labelSize = 13, .padding = QMargins(10, 8, 14, 8), .strokeBorder = true});
    m_next = new NeuSoftButton({.label = QStringLiteral("Sljedeća"), .icon = QStringLiteral("chevron_right"),
                                .labelSize = 13, .padding = QMargins(14, 8, 10, 8), .strokeBorder = true});
    m_prev->setObjectName(QStringLiteral("ProductLinesPrevious"));
    m_next->setObjectName(QStringLiteral("ProductLinesNext"));
    pagerRow->addWidget(m_prev);
    pagerRow->addWidget(m_next);
    col->addLayout(pagerRow);

    outer->addWidget(dsCard(body, nullptr, 14));
    // Connected only after all the widgets exist, because sync() uses them without null checks.
    if (m_vm)
        connect(m_vm, &SafeChangeNotifier::changed, this, &ProductLinesTable::sync);
    // Shows what the view model already holds, since a change made before the connection is not
    // signalled again.
    sync();
}

void ProductLinesTable::sync()
{
    // This test also protects the code below: rebuildRows() reads the page through lines() without
    // checking it.
    if (!m_vm || !m_vm->lines()) {
        hide();
        return;
    }
    const ProductDetailsVM &vm = *m_vm;
    m_pill->set(vm.pillText(), QStringLiteral("list"), [](const QWidget *w) { return TesmorTokens::shift1(w); });
    m_spinner->setVisible(vm.linesLoading());
    m_progress->setVisible(vm.linesLoading());
    for (int c = 0; c < m_headings.size(); ++c)
        m_headings[c]->setText(vm.headingText(c));
    m_pager->setText(vm.pagerText());
    QPointer<ProductLinesTable> self(this);
    // The handlers are set anew at each sync. Where there is no earlier or later page, an empty
    // function is handed over, so the button has no page load to start.
    m_prev->setOnPressed(vm.canPreviousPage() ? std::function<void()>([self] {
        if (self && self->m_vm)
            tesmor::fireAndForget(self->m_vm->previousPage(), "article lines: previous page");
    })
                                              : std::function<void()>());
    m_next->setOnPressed(vm.canNextPage() ? std::function<void()>([self] {
        if (self && self->m_vm)
            tesmor::fireAndForget(self->m_vm->nextPage(), "article lines: next page");
    })
                                          : std::function<void()>());
    rebuildRows();
    show();
}

void ProductLinesTable::rebuildRows()
{
    // The rows are built again only for another page, not on every change
    // (a busy flag, a chip elsewhere on the screen).
    if (m_vm->linesRevision() == m_shownRevision)
        return;
    // The shown revision starts at 0, so the first page needs another number to be built at all.
    m_shownRevision = m_vm->linesRevision();
    clearLayout(m_rowsLayout);
    // The list holds plain pointers to the rows of the layout, so it is emptied together with it;
    // otherwise rows() would still hand out the old ones.
    m_rows.clear();
    for (const SaleRecord &line : m_vm->lines()->items) {
        auto *row = new ProductLinesRow(line);
        m_rows << row;
        m_rowsLayout->addWidget(row);
    }
    // A new page is read from its first line. The sideways position is left alone, so the reader
    // keeps looking at the same columns.
    m_scroll->verticalScrollBar()->setValue(0);
}
