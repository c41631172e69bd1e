/*
 * Builds the import card and its upload row from the inputs given to setInputs. That method first
 * compares what the old and the new inputs would draw; only a difference refills the header and
 * the year tiles and passes the row its callbacks. The row adds one piece of state of its own,
 * whether a drag is over it, and redraws itself from that and its inputs. User actions leave
 * through the callbacks in the inputs, where an empty one means the action is absent or off for
 * now. Deleting a year first asks for confirmation, in a coroutine that can outlast the card.
 */
#include "features/primke/widgets/primke_import_card.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/width_switch.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/shared_press_work.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/primke/utils/primke_view_logic.h"
#include "features/primke/widgets/primke_ui_bits.h"
#include "utils/coro_utils.h"

#include <QDragEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Keeps only URLs that name a local file: toLocalFile() is empty for others, such as a web link
// dragged from a browser. Null data or no such URL gives an empty list, which dropEvent takes as
// nothing to import.
QStringList localPaths(const QMimeData *m)
{
    QStringList out;
    if (!m)
        return out;
    for (const QUrl &u : m->urls())
        if (const QString p = u.toLocalFile(); !p.isEmpty())
            out << p;
    return out;
}

// A small pill: icon and 12-point text in a colour, on a light tint of it.
QWidget *miniBadge(const QString &icon, const QString &text, QColor color)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(new DsIcon(icon, 14, fixedColor(color)));
    h->addWidget(new DsText(text, 12, 600, fixedColor(color)));
    return dsSurface(row, QMargins(8, 3, 10, 3), [color](const QWidget *w) {
        // The tint is mixed into the base colour by hand, so the fill ends up opaque while the
        // border keeps its alpha of 90. On a dark theme a = 40/255, about 0.16: a base channel of
        // 0.20 under a colour channel of 1.0 becomes about 0.33.
        QColor fill = color;
        fill.setAlpha(TesmorTokens::isDark(w) ? 40 : 28);
        QColor border = color;
        border.setAlpha(90);
        NeuStyle s = dsStyle(w, 0, 0.5, 0.1, 14, neuBase(w), border);
        const double a = fill.alphaF();
        const QColor base = s.color;
        s.color = QColor::fromRgbF(float(base.redF() * (1 - a) + color.redF() * a),
                                   float(base.greenF() * (1 - a) + color.greenF() * a),
                                   float(base.blueF() * (1 - a) + color.blueF() * a));
        return s;
    });
}

} // namespace

// ---------------------------------------------------------------- card

PrimkeImportCard::PrimkeImportCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PrimkeImportCard"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    m_header = new QWidget;
    v->addWidget(m_header);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(127,127,127,60);"));
    v->addWidget(line);
    m_row = new PrimkeUploadRow;
    v->addWidget(m_row);
    m_years = new QWidget;
    m_yearsLayout = new QVBoxLayout(m_years);
    m_yearsLayout->setContentsMargins(0, 0, 0, 0);
    m_yearsLayout->setSpacing(8);
    v->addWidget(m_years);
    // Has to come last: setInputs fills the header, row and years widgets made above. With m_built
    // still false it builds the card even though these inputs equal the default ones.
    setInputs({});
}

// The tile is taken by value so that the coroutine's frame owns it while the dialog is open. The
// context is a bare pointer, which the frame does not keep alive.
QCoro::Task<bool> PrimkeImportCard::confirmDelete(const QWidget *context, primke::YearTile tile)
{
    const auto y = QString::number(tile.year);
    const QString what = QStringLiteral("Ovo briše sve primke i stavke za godinu ") + y + QStringLiteral(" (soft delete).");
    const auto answer = co_await showNeuConfirmDialog(
        context, QStringLiteral("Obrisati godinu ") + y + u'?', what + u'\n' + primke::yearContentsText(tile),
        QStringLiteral("Obriši godinu"), NeuDialogType::destructive);
    // A dialog that ends without an answer gives an empty optional, which counts as a no.
    co_return answer.value_or(false);
}

namespace {

// What the card draws from its inputs. A render that changes none of it
// (each tick of an import's progress) leaves the controls in place: one made
// anew between a press and its release would drop the click.
QStringList primkeCardShown(const PrimkeImportCard::Inputs &in)
{
    // Callbacks are compared only by whether they are set, since two std::function objects cannot
    // be compared; one set callback in place of another counts as no change. The order of the
    // entries is fixed, so equal lists mean equal drawings.
    QStringList out;
    for (const bool b : {in.loading, in.busy, in.uploading, bool(in.onRefresh), bool(in.onPickFile),
                         bool(in.onDropPaths), bool(in.onDeleteYear), bool(in.onQuickImport), bool(in.onUnfinished)})
        out << (b ? QStringLiteral("1") : QStringLiteral("0"));
    // The tiles are compared rather than the raw imports, so a change in the imports that alters
    // no tile rebuilds nothing. A new figure drawn on a tile must be added to the list below, or
    // its changes will not reach the screen.
    const primke::YearTiles tiles = primke::yearTiles(in.imports);
    out << QString::number(tiles.found);
    for (const primke::YearTile &t : tiles.shown)
        out << QString::number(t.year) << QString::number(t.import.id) << QString::number(t.primke)
            << QString::number(t.stavke) << t.periodFrom.value_or(QStringLiteral("-"))
            << t.periodTo.value_or(QStringLiteral("-")) << QString::number(t.skipped);
    return out;
}

} // namespace

void PrimkeImportCard::setInputs(Inputs in)
{
    // Compared before the move, while m_in still holds the inputs drawn last. The new inputs are
    // stored even when nothing is redrawn.
    const bool same = m_built && primkeCardShown(in) == primkeCardShown(m_in);
    m_in = std::move(in);
    if (same)
        return;
    m_built = true;
    // Header: icon tile, title, spinner while loading, refresh.
    if (QLayout *old = m_header->layout()) {
        // The widget can hold only one layout, so the old one must be gone before the new one is
        // made. It is emptied first because deleting a QLayout does not delete the widgets it
        // arranged.
        clearLayout(old);
        delete old;
    }
    auto *h = new QHBoxLayout(m_header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(dsIconTile(QStringLiteral("upload_file"), 34, 18,
                            [](const QWidget *w) { return TesmorTokens::iconBrandOrange(w); },
                            [](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::raised, 10); }));
    auto *title = new DsText(QStringLiteral("Uvoz primki"), 16, 600, primke_ui::bodyText());
    h->addWidget(title, 1);
    if (m_in.loading)
        h->addWidget(new DsText(QStringLiteral("…"), 16, 600, accentColor()));
    // Without the callback the button is left out; while the card is busy it stays in place but
    // gets an empty callback. The refresh button below is there in both cases.
    if (m_in.onUnfinished) {
        auto *unfinished = new NeuIconAction(QStringLiteral("delete_sweep"), QString::fromUtf8("Nedovršeni uvozi"),
                                             m_in.busy ? std::function<void()>() : m_in.onUnfinished, 38);
        unfinished->setObjectName(QStringLiteral("cardUnfinished"));
        h->addWidget(unfinished);
    }
    auto *refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"),
                                      m_in.busy ? std::function<void()>() : m_in.onRefresh, 38);
    refresh->setObjectName(QStringLiteral("cardRefresh"));
    h->addWidget(refresh);

    // The row's own busy flag follows uploading, not busy, so its loading look belongs to an
    // upload alone. Choosing a file is likewise held back only by an upload, whereas drop and
    // quick import are withheld during any busy state.
    m_row->setInputs(m_in.uploading, m_in.uploading ? std::function<void()>() : m_in.onPickFile,
                     m_in.busy ? std::function<void(QStringList)>() : m_in.onDropPaths,
                     m_in.busy ? std::function<void()>() : m_in.onQuickImport);

    // Year tiles.
    clearLayout(m_yearsLayout);
    // Titles and count are renewed before the early return below, so tileTitles() and countText()
    // do not keep values from earlier inputs when the tiles are hidden.
    m_tileTitles.clear();
    const primke::YearTiles tiles = primke::yearTiles(m_in.imports);
    // Shown tiles over years found: 3 tiles out of 5 found read "3/5".
    m_countText = QStringLiteral("%1/%2").arg(tiles.shown.size()).arg(tiles.found);
    m_years->setVisible(tiles.anyReal);
    if (!tiles.anyReal)
        return;
    auto *head = new QWidget;
    auto *hh = new QHBoxLayout(head);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->addWidget(new DsText(QStringLiteral("Uvezeni dokumenti"), 13.5, 600, primke_ui::bodyText()), 1);
    hh->addWidget(new DsText(m_countText, 13, 500, primke_ui::mutedText()));
    m_yearsLayout->addWidget(head);

    // The tiles go on in further rows where the card is narrower than them:
    // in a strip scrolling sideways the last one was cut, its delete button
    // half hidden.
    auto *strip = new QWidget;
    auto *stripCol = new QVBoxLayout(strip);
    stripCol->setContentsMargins(4, 4, 4, 4);
    auto *sh = new DsWrap(10, 10);
    stripCol->addWidget(sh);
    // Becomes null when the card is destroyed, which the click handler and the coroutine below can
    // outlive.
    QPointer<PrimkeImportCard> self(this);
    for (const primke::YearTile &t : tiles.shown) {
        const QString tileTitle = QStringLiteral("Godina %1").arg(t.year);
        m_tileTitles << tileTitle;
        auto *tile = new QWidget;
        auto *tv = new QVBoxLayout(tile);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->setSpacing(4);
        // The title and the period on the left, the delete button beside
        // both: in the title's row alone the button and its shadow did not
        // fit the tile's height and the layout squashed it.
        auto *top = new QGridLayout;
        top->setContentsMargins(0, 0, 0, 0);
        top->setHorizontalSpacing(6);
        top->setVerticalSpacing(4);
        top->addWidget(new DsText(tileTitle, 13.5, 600, primke_ui::bodyText()), 0, 0);
        if (t.periodFrom && t.periodTo)
            top->addWidget(new DsText(primke::hrDate(t.periodFrom) + QStringLiteral(" – ") + primke::hrDate(t.periodTo),
                                      12, 400, primke_ui::mutedText()),
                           1, 0);
        top->setColumnStretch(0, 1);
        // Offered only where the screen gave a deletion (the user's role may delete).
        if (t.import.id > 0 && m_in.onDeleteYear) {
            // The handler runs long after this loop, when the local tiles are gone and m_in may
            // have been replaced, so it carries its own copies of the id, the tile and the
            // callback.
            const qint64 id = t.import.id;
            auto onDelete = m_in.onDeleteYear;
            auto *del = new NeuIconAction(
                QStringLiteral("delete_outline"), QStringLiteral("Obriši godinu"),
                [self, id, t, onDelete] {
                    if (!self)
                        return;
                    // The coroutine lambda captures nothing and gets everything as parameters.
                    // Parameters are copied into the coroutine's frame and last across co_await;
                    // captures would live in the temporary lambda object, which is destroyed while
                    // the dialog is still open.
                    tesmor::fireAndForget(
                        [](QPointer<PrimkeImportCard> self, qint64 id, primke::YearTile t,
                           std::function<void(qint64)> onDelete) -> QCoro::Task<void> {
                            const bool ok = co_await confirmDelete(self, std::move(t));
                            // After the wait only the id and the callback are used, both held by
                            // the frame, so a yes still goes through when the card was rebuilt or
                            // destroyed in the meantime.
                            if (ok && onDelete)
                                onDelete(id);
                        }(self, id, t, onDelete),
                        "primke: delete year");
                },
                32);
            del->setObjectName(QStringLiteral("deleteYear%1").arg(t.year));
            // A strip a reload made anew while the year's deletion runs
            // offers no second deletion of it.
            joinPressWork(del, QStringLiteral("primke: delete year %1").arg(t.year));
            top->addWidget(del, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignTop);
        }
        tv->addLayout(top);
        tv->addStretch(1);
        auto *badges = new QHBoxLayout;
        badges->setSpacing(8);
        // miniBadge takes a plain colour, so the accent is read once here for the current theme,
        // not each time the badge paints.
        badges->addWidget(miniBadge(QStringLiteral("receipt_long"), QStringLiteral("%1 prim").arg(tesmor::formatIntHr(t.primke)),
                                    TesmorTokens::accent(this)));
        badges->addWidget(miniBadge(QStringLiteral("list"), QStringLiteral("%1 stav").arg(tesmor::formatIntHr(t.stavke)),
                                    QColor(0x69, 0xF0, 0xAE)));
        // The rows of the year's files that were not stored stay told after the import.
        if (t.skipped > 0) {
            QWidget *skipped = miniBadge(QStringLiteral("block"), tesmor::formatIntHr(t.skipped), errorColor()(this));
            skipped->setToolTip(QStringLiteral("Preskočeno redaka: %1").arg(tesmor::formatIntHr(t.skipped)));
            skipped->setObjectName(QStringLiteral("skippedLines%1").arg(t.year));
            badges->addWidget(skipped);
        }
        // Measured before the stretch joins the row, so the figure stands for the badges alone.
        const int badgesWidth = rowWidthNeeded(badges);
        badges->addStretch(1);
        tv->addLayout(badges);
        // In the width below, 24 is the 12 of padding on the left and right, and the shadow is
        // added once per side. Badges needing 250 give max(300, 274) = 300; badges needing 310
        // give 334, each plus twice the shadow extent.
        auto *face = TesmorNeuPlus::frame(tile, this, QMargins(12, 10, 12, 10), NeuState::raised, 14);
        // The figures show whole: a tile whose badges need more than its
        // width grows to them.
        face->setFixedWidth(std::max(300, badgesWidth + 24) + 2 * face->shadowExtent());
        // One height for every tile, with or without a period line; the stretch above the badges
        // takes up the difference.
        face->setFixedHeight(112);
        sh->addWidget(face);
    }
    m_yearsLayout->addWidget(strip);
}

// ---------------------------------------------------------------- upload row

PrimkeUploadRow::PrimkeUploadRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PrimkeUploadRow"));
    setAcceptDrops(true);
    // The row's one lasting layout. rebuild() empties and refills it, so it must exist before the
    // first call.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Leaves m_dragging alone, so new inputs arriving in the middle of a drag do not lose the
// highlight.
void PrimkeUploadRow::setInputs(bool busy, std::function<void()> onPick, std::function<void(QStringList)> onDrop,
                                std::function<void()> onQuick)
{
    m_busy = busy;
    m_onPick = std::move(onPick);
    m_onDrop = std::move(onDrop);
    m_onQuick = std::move(onQuick);
    rebuild();
}

void PrimkeUploadRow::rebuild()
{
    clearLayout(layout());
    // A local copy, so that the style function below keeps the value of this build and does not
    // reach back into the row.
    const bool drag = m_dragging;
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(dsIconTile(drag ? QStringLiteral("download") : QStringLiteral("description"), 40, 20, accentColor(),
                            [drag](const QWidget *w) {
                                NeuStyle s = TesmorNeuPlus::style(w, NeuState::raised, 10);
                                s.color = TesmorTokens::tint(w, TesmorTokens::accent(w), drag ? 60 : 30, drag ? 50 : 24);
                                return s;
                            }));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new DsText(drag ? QStringLiteral("Pusti datoteku za uvoz…") : QStringLiteral("Uvoz primki"), 14,
                                600, primke_ui::bodyText()));
    auto *hint = new DsText(drag ? QStringLiteral("Podržano: .xlsx / .csv / .xls (Windows)")
                                 : QStringLiteral("QMR_primka.xls / CSV • Dobavljač, RN, Datum, Stavke..."),
                            12, 400, primke_ui::mutedText());
    // Beside the buttons a narrow window leaves the hint less than a line:
    // it wraps instead of losing its end.
    hint->setMaxLines(3);
    texts->addWidget(hint);
    h->addLayout(texts, 1);
    // The clearing above did away with the previous button, so the pointer is reset here;
    // quickButton() then gives null when there is no quick action.
    m_quick = nullptr;
    if (m_onQuick) {
        TesmorPrimaryButton::Params q;
        q.label = QStringLiteral("Direktno učitavanje");
        q.icon = QStringLiteral("folder_open");
        q.variant = TesmorButtonVariant::glass;
        q.tooltip = QStringLiteral("Direktno učitavanje iz spremljenog foldera i naziva datoteke");
        q.onPressed = m_busy ? std::function<void()>() : m_onQuick;
        auto *b = new TesmorPrimaryButton(q);
        b->setObjectName(QStringLiteral("quickImport"));
        m_quick = b;
        h->addWidget(b);
    }
    TesmorPrimaryButton::Params p;
    p.icon = QStringLiteral("upload");
    p.variant = TesmorButtonVariant::tonal;
    // While busy onPressed stays empty, so the button shows the progress and starts nothing.
    if (m_busy) {
        p.label = QStringLiteral("Učitavam…");
        p.loading = true;
        p.tooltip = QStringLiteral("Učitavanje u tijeku");
    } else {
        p.label = QStringLiteral("Odaberi datoteku");
        p.tooltip = QStringLiteral("Otvori file picker");
        p.onPressed = m_onPick;
    }
    auto *pick = new TesmorPrimaryButton(p);
    pick->setObjectName(QStringLiteral("pickFile"));
    m_pick = pick;
    h->addWidget(pick);
    // Busy wins over a drag for the frame: an upload that starts during a drag turns it flat,
    // though the icon and texts still follow the drag.
    const NeuState state = m_busy ? NeuState::flat : drag ? NeuState::inset : NeuState::raised;
    layout()->addWidget(TesmorNeuPlus::frame(content, this, QMargins(14, 12, 14, 12), state, 16));
}

// A drag with URLs is accepted even while busy, only without the highlight; dropEvent then turns
// the files away. Whether the URLs are local files is checked at the drop.
void PrimkeUploadRow::dragEnterEvent(QDragEnterEvent *e)
{
    if (!e->mimeData()->hasUrls())
        return;
    e->acceptProposedAction();
    if (!m_busy && !m_dragging) {
        m_dragging = true;
        rebuild();
    }
}

void PrimkeUploadRow::dragLeaveEvent(QDragLeaveEvent *)
{
    if (m_dragging) {
        m_dragging = false;
        rebuild();
    }
}

void PrimkeUploadRow::dropEvent(QDropEvent *e)
{
    const QStringList paths = localPaths(e->mimeData());
    // Qt sends no leave event after a drop, so the highlight has to end here, ahead of the early
    // return that a busy row or a drop without local files takes.
    if (m_dragging) {
        m_dragging = false;
        rebuild();
    }
    // The screen's own drop area sees this drop too.
    e->ignore();
    if (m_busy || paths.isEmpty())
        return;
    // Without a drop action the chooser opens instead, and the dropped paths are not passed on.
    if (m_onDrop)
        m_onDrop(paths);
    else if (m_onPick)
        m_onPick();
}
