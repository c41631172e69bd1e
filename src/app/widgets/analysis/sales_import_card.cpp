/*
 * Draws a card from one Params value: a header with refresh, an upload row that takes files by
 * button or by drop, and wrapped tiles for past imports. The constructor and setParams store the
 * value in m_p, and rebuild makes the widgets from it, which setParams skips when salesCardShown
 * gives the same list for old and new. A deletion goes from a tile's button through the
 * confirmDelete coroutine to the caller's callback; the card removes no tile itself but waits for
 * new items. An event filter on the upload row keeps m_dragOver, and restyleUploadRow applies that
 * flag to the existing row without a rebuild.
 */
#include "app/widgets/analysis/sales_import_card.h"
#include "utils/hr_format.h"

#include "app/widgets/ds_color.h"

#include "core/sales/sale_models.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/width_switch.h"
#include "app/widgets/icon_tile.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_primary_button.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/shared_press_work.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The colour comes as a function of a widget rather than a fixed value. Icon, text and capsule
// share it, and the outline is the same colour at alpha 90.
QWidget *badge(const QString &icon, const QString &text, std::function<QColor(const QWidget *)> colour)
{
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(new DsIcon(icon, 14, colour));
    h->addWidget(new DsText(text, 12, 600, colour));
    return dsSurface(content, QMargins(8, 3, 8, 3), [colour](const QWidget *w) {
        const QColor c = colour(w);
        return dsStyle(w, 0, 0.65, 0.25, 999, TesmorTokens::tint(w, c, 20, 16), QColor(c.red(), c.green(), c.blue(), 90));
    });
}

// The upload row's light tint while files are dragged over it; the pointer
// passes through.
class DragTint : public QWidget
{
public:
    explicit DragTint(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tint is raised above the row's contents, so it has to stay faint: alpha 22 of 255 is
        // about 9 percent, and the icon and texts show through.
        QColor c = analysis_ui::secondary(this);
        c.setAlpha(22);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 14, 14);
    }
};

} // namespace

SalesImportCard::SalesImportCard(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    // This layout is made once and outlives each rebuild, which empties it and casts it back to
    // QVBoxLayout without a check. A different layout type here would break that cast.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

namespace {

// What the card draws from its parameters. A render that changes none of it
// (each tick of an import's progress) leaves the controls in place: one made
// anew between a press and its release would drop the click.
QStringList salesCardShown(const SalesImportCard::Params &p)
{
    // Four texts and eleven flags come first, then seven strings per tile, so two tiles give 15 +
    // 14 = 29 entries. A tile added or removed changes the length, and one moved changes the
    // order, so either makes the lists differ.
    QStringList out{p.title, p.quickImportLabel, p.hint, p.supportedFormats};
    // Two std::function objects cannot be compared with each other, so a callback counts here only
    // as set or not set.
    for (const bool b : {p.importsLoading, p.busy, p.uploading, bool(p.onRefresh), bool(p.onPickFile),
                         bool(p.formatDate), bool(p.onDroppedPaths), bool(p.onDelete), bool(p.onQuickImport),
                         bool(p.confirmDelete), bool(p.onUnfinished)})
        out << (b ? QStringLiteral("1") : QStringLiteral("0"));
    for (const SalesImportCard::Tile &t : p.items)
        out << QString::number(t.id) << t.name << t.periodFrom.value_or(QStringLiteral("-"))
            << t.periodTo.value_or(QStringLiteral("-")) << QString::number(t.workingDays)
            << QString::number(t.lineCount) << QString::number(t.uniqueArticles);
    return out;
}

} // namespace

void SalesImportCard::setParams(Params p)
{
    // Compared before the move, while p and m_p both still hold their values. m_p is replaced even
    // when nothing is rebuilt, so code that reads it later, such as confirmDelete, gets the
    // callbacks passed last.
    const bool same = salesCardShown(p) == salesCardShown(m_p);
    m_p = std::move(p);
    if (!same)
        rebuild();
}

// A tile needs a name that is more than blanks and a positive id. One with id 0, or named with
// spaces alone, gets neither a tile nor a place in the counter.
bool SalesImportCard::isRealImport(const Tile &t) { return !tesmor::trim(t.name).isEmpty() && t.id > 0; }

QList<SalesImportCard::Tile> SalesImportCard::realImports() const
{
    QList<Tile> out;
    for (const Tile &t : m_p.items)
        if (isRealImport(t))
            out.append(t);
    return out;
}

QString SalesImportCard::counterText() const
{
    // The second number counts the real imports, not the length of m_p.items. With kMaxTiles at 8,
    // 23 real imports give "8/23" and 3 give "3/3".
    const qsizetype real = realImports().size();
    if (real == 0)
        return QString();
    return QStringLiteral("%1/%2").arg(std::min<qsizetype>(real, kMaxTiles)).arg(real);
}

// The tile is taken by value, so it lives in the coroutine's frame: the question can stay open
// while setParams replaces the items it came from. Without both callbacks nothing is asked and
// nothing deleted.
QCoro::Task<void> SalesImportCard::confirmDelete(Tile t)
{
    QPointer<SalesImportCard> self(this);
    if (!m_p.confirmDelete || !m_p.onDelete)
        co_return;
    QString message = QString::fromUtf8("Želite li izbrisati import:\n") + t.name +
                      QString::fromUtf8("\n\nOvo briše i sve stavke iz tog importa.");
    if (!t.deletionNote.isEmpty())
        message += QStringLiteral("\n\n") + t.deletionNote;
    QCoro::Task<bool> asking = m_p.confirmDelete(QStringLiteral("Brisanje importa"), message);
    const bool yes = co_await std::move(asking);
    // The card may have been destroyed while the question was open. self is tested before m_p is
    // touched again, and a "no" ends here too.
    if (!self || !yes)
        co_return;
    // A local copy stays in this coroutine's frame until the deletion has finished. Called
    // straight from m_p, the function could be replaced by setParams while its own task still
    // runs.
    auto onDelete = m_p.onDelete; // the card may be rebuilt while it runs
    QCoro::Task<void> deleting = onDelete(t.id);
    co_await std::move(deleting);
}

// Builds one history tile: name and period on top, the delete button at the right, the figures as
// badges along the bottom. rebuild calls it after emptying m_deleteButtons, since each button made
// here is added to that list.
QWidget *SalesImportCard::tile(const Tile &t)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    // The name and the period on the left, the delete button beside both:
    // in the name's row alone the button and its shadow would not fit the
    // tile's height and the layout would squash it.
    auto *top = new QGridLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(6);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(new DsIcon(QStringLiteral("description"), 16, onSurface(190, 170)));
    auto *name = new DsText(t.name, 13.5, 600, onSurface(235, 230));
    name->setMaxLines(1);
    first->addWidget(name, 1);
    top->addLayout(first, 0, 0);
    // The period shows only when both ends are known; with one of them missing the line is left
    // out. Without a formatDate callback the dates appear as they were passed.
    if (t.periodFrom && t.periodTo) {
        auto fmt = [this](const QString &s) { return m_p.formatDate ? m_p.formatDate(s) : s; };
        auto *period = new DsText(fmt(*t.periodFrom) + QString::fromUtf8(" \u2013 ") + fmt(*t.periodTo), 12, 500,
                                  onSurface(180, 170));
        period->setMaxLines(1);
        top->addWidget(period, 1, 0);
    }
    // Offered only where the screen gave a deletion (the user's role may delete).
    if (t.id > 0 && m_p.onDelete) {
        // The press handler cannot await, so the coroutine is started and left to run by itself.
        // The lambda holds its own copy of the tile, because t refers to a list that is gone once
        // rebuild returns.
        auto *del = new NeuIconAction(QStringLiteral("delete_outline"), QStringLiteral("Obriši import"),
                                      [this, t] { tesmor::fireAndForget(confirmDelete(t), "import delete"); }, 30);
        del->setIconColor(errorColor());
        // One deletion at a time: while one runs (its question open, its
        // request out, the list reloading and the card rebuilt) every delete
        // button of the card is inert, so a second press where the first one
        // was never lands on another import's button moved into its place.
        joinPressWork(del, QStringLiteral("%1: delete").arg(m_p.title));
        m_deleteButtons << del;
        // The button spans both rows of the grid, so its height is not taken from the name's row
        // alone. The stretch on column 0 then pushes it to the right edge.
        top->addWidget(del, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignTop);
    }
    top->setColumnStretch(0, 1);
    col->addLayout(top);
    col->addStretch(1);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    badges->addWidget(badge(QStringLiteral("calendar_today"), QStringLiteral("%1 d").arg(tesmor::formatIntHr(t.workingDays)),
                            [](const QWidget *w) { return analysis_ui::secondary(w); }));
    badges->addWidget(badge(QStringLiteral("list"), QStringLiteral("%1 lin").arg(tesmor::formatIntHr(t.lineCount)),
                            [](const QWidget *w) { return TesmorTokens::shift1(w); }));
    badges->addWidget(badge(QStringLiteral("inventory_2"), QStringLiteral("%1 art").arg(tesmor::formatIntHr(t.uniqueArticles)),
                            [](const QWidget *w) { return TesmorTokens::shift2(w); }));
    // The lines of the file that were not stored stay told after the import.
    if (t.skippedLines > 0) {
        // This badge carries a bare number without a unit, so the tooltip is what tells the user
        // that it counts skipped lines.
        QWidget *skipped = badge(QStringLiteral("block"), tesmor::formatIntHr(t.skippedLines), errorColor());
        skipped->setToolTip(QStringLiteral("Preskočeno redaka: %1").arg(tesmor::formatIntHr(t.skippedLines)));
        skipped->setObjectName(QStringLiteral("skippedLines"));
        badges->addWidget(skipped);
    }
    // Measured before the stretch is added, while the row holds nothing but the badges.
    const int badgesWidth = rowWidthNeeded(badges);
    badges->addStretch(1);
    col->addLayout(badges);
    auto *frame = TesmorNeuPlus::frame(body, this, QMargins(12, 10, 12, 10), NeuState::raised, 14);
    // The figures show whole: a tile whose badges need more than its width
    // grows to them.
    frame->setFixedSize(std::max(300, badgesWidth + 24 + 2 * frame->shadowExtent()), 104);
    return frame;
}

// Applies m_dragOver and the uploading flag to the row as it stands, changing style, texts and
// tint in place. A rebuild in the middle of a drag would replace the very widget that receives the
// drag events.
void SalesImportCard::restyleUploadRow()
{
    if (!m_uploadRow)
        return;
    if (auto *s = qobject_cast<NeuSurface *>(m_uploadRow)) {
        // An upload wins over a drag: while one runs the row stays flat even if m_dragOver is set.
        const NeuState state = m_p.uploading ? NeuState::flat : m_dragOver ? NeuState::inset : NeuState::raised;
        s->setNeuStyle(TesmorNeuPlus::style(this, state, 14));
    }
    m_rowTitle->setText(m_dragOver ? QString::fromUtf8("Pusti datoteku za uvoz\u2026") : m_p.title);
    m_rowHint->setText(m_dragOver ? m_p.supportedFormats : m_p.hint);
    if (auto *tint = m_uploadRow->findChild<QWidget *>(QStringLiteral("dragTint"))) {
        // The tint is in no layout, so its size has to follow the row by hand; the event filter
        // calls this method on each resize for that reason.
        tint->setGeometry(m_uploadRow->rect());
        tint->setVisible(m_dragOver);
        tint->raise();
    }
}

// Empties the layout and makes the widgets again from m_p. The pointers behind refreshButton,
// pickButton, quickButton, uploadRow and deleteButtons are set anew, so a caller has to fetch them
// again after a change of parameters.
void SalesImportCard::rebuild()
{
    clearLayout(layout());
    m_deleteButtons.clear();
    m_tileCount = 0;
    auto *col = static_cast<QVBoxLayout *>(layout());
    col->setSpacing(12);

    // Header: icon, title, spinner while the history loads, refresh.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new IconTile(QStringLiteral("upload_file"), TesmorTokens::iconBrandOrange(this)));
    auto *title = new DsText(m_p.title, 16, 600, onSurface(235, 230));
    title->setMaxLines(1);
    header->addWidget(title, 1);
    if (m_p.importsLoading)
        header->addWidget(new analysis_ui::Spinner(16, 2, analysis_ui::secondaryFn()));
    // While busy both header buttons are still made but get an empty function, so the header keeps
    // its shape and a press has nothing to call.
    std::function<void()> refresh;
    if (!m_p.busy)
        refresh = m_p.onRefresh;
    m_unfinished = new NeuIconAction(QStringLiteral("delete_sweep"), QString::fromUtf8("Nedovršeni uvozi"),
                                     m_p.busy ? std::function<void()>() : m_p.onUnfinished, 38);
    header->addWidget(m_unfinished);
    // Without the callback the button is hidden rather than left out, so unfinishedButton() still
    // returns a widget.
    if (!m_p.onUnfinished)
        m_unfinished->hide();
    m_refresh = new NeuIconAction(QStringLiteral("refresh"), QString::fromUtf8("Osvježi"), refresh, 38);
    header->addWidget(m_refresh);
    col->addLayout(header);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(127,127,127,40);"));
    col->addWidget(divider);

    // Upload row.
    auto *rowBody = new QWidget;
    auto *row = new QHBoxLayout(rowBody);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new DsIcon(m_dragOver ? QStringLiteral("download") : QStringLiteral("description"), 18,
                            analysis_ui::secondaryFn());
    const bool drag = m_dragOver;
    auto *iconBox = dsSurface(icon, QMargins(8, 8, 8, 8), [drag](const QWidget *w) {
        const QColor c = analysis_ui::secondary(w);
        return dsStyle(w, 0, 0.65, 0.25, 10, TesmorTokens::tint(w, c, drag ? 40 : 16, drag ? 32 : 12),
                       QColor(c.red(), c.green(), c.blue(), drag ? 200 : 90));
    });
    iconBox->setFixedSize(34, 34);
    row->addWidget(iconBox);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_rowTitle = new DsText(m_p.title, 13.5, 600, onSurface(235, 230));
    m_rowHint = new DsText(m_p.hint, 12, 500, onSurface(170, 160));
    m_rowTitle->setMaxLines(1);
    // The hint names the file's columns: beside the two buttons it wraps
    // rather than losing its end.
    m_rowHint->setMaxLines(0);
    // Ignored makes the layout disregard the hint's own preferred width. A long hint then takes
    // the width left over and wraps, instead of pushing the buttons aside.
    m_rowHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_rowTitle);
    texts->addWidget(m_rowHint);
    row->addLayout(texts, 1);
    // Despite its name this decides only whether the quick import button is made. Drops are
    // checked separately in eventFilter.
    const bool dropsAllowed = !m_p.busy && !m_p.uploading;
    // The previous button went with the cleared layout, so the pointer is reset first and stays
    // null when no new one is made.
    m_quick = nullptr;
    if (dropsAllowed && m_p.onQuickImport) {
        TesmorPrimaryButton::Params qp;
        qp.label = m_p.quickImportLabel;
        qp.icon = QStringLiteral("folder_open");
        qp.variant = TesmorButtonVariant::glass;
        qp.tooltip = QStringLiteral("Direktno učitavanje iz spremljenog foldera i naziva datoteke");
        qp.onPressed = m_p.onQuickImport;
        qp.color = analysis_ui::secondary(this);
        m_quick = new TesmorPrimaryButton(qp);
        row->addWidget(m_quick);
    }
    TesmorPrimaryButton::Params pp;
    pp.label = m_p.uploading ? QString::fromUtf8("Učitavam\u2026") : QStringLiteral("Odaberi datoteku");
    pp.tooltip = m_p.uploading ? QStringLiteral("Učitavanje u tijeku") : QStringLiteral("Otvori file picker");
    pp.icon = QStringLiteral("upload_file");
    pp.loading = m_p.uploading;
    pp.variant = TesmorButtonVariant::tonal;
    // The action is withheld during an upload; busy alone does not take it away.
    if (!m_p.uploading)
        pp.onPressed = m_p.onPickFile;
    m_pick = new TesmorPrimaryButton(pp);
    row->addWidget(m_pick);
    auto *rowFrame = TesmorNeuPlus::frame(rowBody, this, QMargins(12, 10, 12, 10), NeuState::raised, 14);
    m_uploadRow = rowFrame;
    m_uploadRow->setAcceptDrops(true);
    // The row accepts the drops, but the card handles them: the filter sees the row's events
    // before the row does, so no subclass of the frame is needed.
    m_uploadRow->installEventFilter(this);
    auto *tint = new DragTint(m_uploadRow);
    tint->setObjectName(QStringLiteral("dragTint"));
    tint->hide();
    col->addWidget(rowFrame);
    // Has to come after the texts and the tint exist, as it writes to them. It also carries a drag
    // still in progress over to the new row, since m_dragOver survives the rebuild.
    restyleUploadRow();

    // History.
    const QList<Tile> real = realImports();
    if (!real.isEmpty()) {
        auto *heading = new QHBoxLayout;
        heading->addWidget(new DsText(QStringLiteral("Uvezeni dokumenti"), 13.5, 600, onSurface(220, 210)), 1);
        heading->addWidget(new DsText(counterText(), 12.5, 600, onSurface(170, 160)));
        col->addLayout(heading);
        // The tiles go on in further rows where the card is narrower than
        // them: in a strip scrolling sideways the last one was cut, its
        // delete button half hidden.
        auto *strip = new QWidget;
        auto *h = new QVBoxLayout(strip);
        h->setContentsMargins(4, 4, 4, 4);
        auto *tiles = new DsWrap(10, 10);
        // With fewer than kMaxTiles entries mid returns them all. The remaining imports appear
        // only in the counter.
        for (const Tile &t : real.mid(0, kMaxTiles)) {
            tiles->addWidget(tile(t));
            ++m_tileCount;
        }
        h->addWidget(tiles);
        col->addWidget(strip);
    }
}

// Returning true ends the event here, while false lets the row handle it. Drag leave and drop
// clear m_dragOver before anything else, so the highlight cannot outlast the drag.
bool SalesImportCard::eventFilter(QObject *o, QEvent *e)
{
    if (o != m_uploadRow)
        return QWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::Resize:
        restyleUploadRow();
        break;
    case QEvent::DragEnter: {
        auto *ev = static_cast<QDragEnterEvent *>(e);
        // A drag without URLs, such as selected text, is not accepted and leaves the row's look as
        // it was.
        if (!ev->mimeData()->hasUrls())
            return false;
        ev->acceptProposedAction();
        if (!m_dragOver && !m_p.uploading) {
            m_dragOver = true;
            restyleUploadRow();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_dragOver = false;
        restyleUploadRow();
        return true;
    case QEvent::Drop: {
        auto *ev = static_cast<QDropEvent *>(e);
        m_dragOver = false;
        restyleUploadRow();
        if (m_p.uploading)
            return true;
        QStringList paths;
        for (const QUrl &u : ev->mimeData()->urls()) {
            // toLocalFile gives an empty string for a URL that is not a local file. A file dropped
            // together with a web link therefore yields one path, and a link alone yields none and
            // ends below without an action.
            const QString p = u.toLocalFile();
            if (!p.isEmpty())
                paths << p;
        }
        ev->acceptProposedAction();
        if (paths.isEmpty())
            return true;
        // The paths are passed on only when a drop handler is set and the card is not busy.
        // Otherwise they go unused and the file picker opens, if there is one.
        if (m_p.onDroppedPaths && !m_p.busy) {
            auto onDropped = m_p.onDroppedPaths;
            tesmor::fireAndForget(onDropped(paths), "import drop");
        } else if (m_p.onPickFile) {
            m_p.onPickFile();
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(o, e);
}

namespace analysis_ui {

QList<SalesImportCard::Tile> importTiles(const std::vector<SalesImport> &imports)
{
    // The functions are matched to the fields of Accessors by position. Several share the same
    // type, so two swapped counts would still compile and show under the wrong badge; keep the
    // order of the struct.
    const SalesImportCard::Accessors<SalesImport> acc{
        [](const SalesImport &i) { return i.id; },          [](const SalesImport &i) { return i.docName; },
        [](const SalesImport &i) { return i.periodFrom; },  [](const SalesImport &i) { return i.periodTo; },
        [](const SalesImport &i) { return i.workingDays; }, [](const SalesImport &i) { return i.lineCount; },
        [](const SalesImport &i) { return i.uniqueSkus; },  [](const SalesImport &i) { return i.deletionNote(); },
        [](const SalesImport &i) { return i.skippedLines; }};
    return SalesImportCard::tilesOf(imports, acc);
}

} // namespace analysis_ui
