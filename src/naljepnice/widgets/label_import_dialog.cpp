/*
 * Shows the rows of an imported label file in a modal dialog, where the user filters and ticks the
 * ones to take. The dialog keeps no choice of its own: buttons, filter and list call the state,
 * its change signal runs sync, and sync brings the widgets and the list model up to date. The
 * model shows only the rows that pass the filter and maps each back to its row in the state.
 * Closing is announced by a signal that showLabelImportDialog connects to the overlay, and the
 * coroutine answers whether the choice was applied.
 */
#include "naljepnice/widgets/label_import_dialog.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "naljepnice/vm/label_import_dialog_state.h"
#include "naljepnice/widgets/tick_box.h"
#include "utils/coro_utils.h"
#include "utils/hr_format.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <functional>

namespace {

// Set each time a dialog is shown. As a QPointer it turns null when that dialog is destroyed, so
// currentLabelImportDialog never returns a deleted widget.
QPointer<LabelImportDialog> g_current;

// One row: a check box, "sku  naziv" and under it unit and price; a chosen
// row raised with an accent border, the others sunken with a hairline.
class RowDelegate : public QStyledItemDelegate
{
public:
    explicit RowDelegate(QWidget *view) : QStyledItemDelegate(view), m_view(view) {}

    // The same for each row whatever its text, which setUniformItemSizes on the list relies on.
    // The offsets in paint are laid out for this height of 58.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 58}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool chosen = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QColor accent = TesmorTokens::accent(m_view);
        const QColor text = TesmorTokens::text(m_view);
        const QColor muted = TesmorTokens::textMuted(m_view);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The inset leaves a 52 high face in a 58 high row, so neighbouring faces stand 6 apart.
        // The shadow and the focus ring are drawn in that gap.
        const QRectF face = QRectF(option.rect).adjusted(2, 3, -2, -3);
        QPainterPath shape;
        shape.addRoundedRect(face, 12, 12);
        if (chosen) {
            p->fillPath(shape.translated(0, 1.5), QColor(0, 0, 0, TesmorTokens::isDark(m_view) ? 70 : 22));
            p->fillPath(shape, TesmorTokens::surface(m_view));
            p->setPen(QPen(accent, 1.2));
        } else {
            p->fillPath(shape, TesmorTokens::tint(m_view, QColor(0, 0, 0), 40, 10));
            p->setPen(QPen(TesmorTokens::stroke(m_view), 1));
        }
        p->drawPath(shape);

        // The row the keyboard is on, while the list has the focus.
        if (option.state & QStyle::State_HasFocus) {
            // One pixel outside the face, so the radius grows from 12 to 13 to keep the corners
            // parallel. It is drawn over the border, so a chosen row shows both.
            p->setPen(QPen(accent, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(face.adjusted(-1, -1, 1, 1), 13, 13);
        }

        naljepnice::paintTickBox(*p, QRectF(face.left() + 14, face.center().y() - 9, 18, 18), chosen, m_view);

        // The text starts at 46: 14 of margin, the 18 wide tick box and 14 of gap. The 36 left in
        // height hold the 14 px title at the top and the 12 px subtitle at the bottom, each cut
        // with an ellipsis when too wide.
        const QRectF textRect = face.adjusted(46, 8, -14, -8);
        QFont title = m_view->font();
        title.setPixelSize(14);
        title.setWeight(QFont::DemiBold);
        QFont sub = m_view->font();
        sub.setPixelSize(12);
        p->setFont(title);
        p->setPen(text);
        const QString line = QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            int(textRect.width()));
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, line);
        p->setFont(sub);
        p->setPen(muted);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignBottom,
                    QFontMetrics(sub).elidedText(index.data(LabelImportRowsModel::SubtitleRole).toString(),
                                                 Qt::ElideRight, int(textRect.width())));
        p->restore();
    }

private:
    QWidget *m_view;
};

// The rows by the keyboard as by the pointer: the arrows move between them,
// Space, Return and Enter tick or untick the row the focus is on (as a click
// does), and the list takes the focus on its first row.
class RowsList : public QListView
{
public:
    explicit RowsList(std::function<void(const QModelIndex &)> toggle) : m_toggle(std::move(toggle)) {}

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        QListView::focusInEvent(e);
        // Only when no row is current: coming back to the list keeps the row the user left. A
        // model reset clears the current row, so after one the next focus starts at the top again.
        if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
            setCurrentIndex(model()->index(0, 0));
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (press && e->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
            // Accepted and not passed on, so neither the view's own key handling nor a parent
            // widget acts on the same press.
            e->accept();
            m_toggle(currentIndex());
            return;
        }
        QListView::keyPressEvent(e);
    }

private:
    std::function<void(const QModelIndex &)> m_toggle;
};

} // namespace

// Keeps a reference to the state, which must outlive the model, and a copy of the visible row
// numbers. The copy is what the view has been told about; it changes only in refresh.
LabelImportRowsModel::LabelImportRowsModel(LabelImportDialogState &state, QObject *parent)
    : QAbstractListModel(parent), m_state(state), m_visible(state.visibleRows())
{
}

int LabelImportRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant LabelImportRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    // The view's row is a position among the filtered rows, not in the file. With rows 2, 5 and 9
    // visible, view row 1 reads row 5 of the state, and SourceRowRole hands that 5 back to the
    // toggling code. The stored numbers must fit the state's rows, so refresh has to follow a
    // change of rows before the view reads again.
    const int source = m_visible[index.row()];
    const LabelItem &row = m_state.rows()[source];
    switch (role) {
    case Qt::DisplayRole:
        return row.sku + QStringLiteral("  ") + row.naziv;
    case SubtitleRole:
        return QStringLiteral("JMJ: ") + (row.jmj.isEmpty() ? QStringLiteral("-") : row.jmj) +
               QStringLiteral("  |  MPC: ") + tesmor::formatMoneyHr(row.mpc) + QString::fromUtf8(" €");
    case Qt::CheckStateRole:
        return m_state.isChosen(source) ? Qt::Checked : Qt::Unchecked;
    case SourceRowRole:
        return source;
    default:
        return {};
    }
}

void LabelImportRowsModel::refresh()
{
    const QList<int> visible = m_state.visibleRows();
    // With the same rows visible, as after a tick, the view is only asked to repaint. A reset
    // would also clear the current row, and the keyboard would lose its place at each tick. An
    // empty list has no first or last index to report, so nothing is sent.
    if (visible == m_visible) {
        if (!m_visible.isEmpty())
            emit dataChanged(index(0), index(int(m_visible.size()) - 1), {Qt::CheckStateRole});
        return;
    }
    // The list must change between the two calls: views drop their old indexes at the reset and
    // then ask for the new row count.
    beginResetModel();
    m_visible = visible;
    endResetModel();
}

// Builds the widgets once and leaves all that depends on the state to sync. The callbacks hold
// guarded pointers, because a button can be pressed or a file import can end while the dialog or
// its state is going away.
LabelImportDialog::LabelImportDialog(LabelImportDialogState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    QPointer<LabelImportDialog> self(this);
    QPointer<LabelImportDialogState> st(&state);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new DsIcon(QStringLiteral("upload_file"), 22, [](const QWidget *w) { return TesmorTokens::accent(w); }));
    head->addWidget(new DsText(QStringLiteral("Uvezi naljepnice"), 17, 700, onSurface(240, 230)), 1);
    auto *close = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Zatvori"), [self] {
        if (self)
            emit self->finished(false);
    });
    m_close = close;
    head->addWidget(close);
    col->addLayout(head);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    DsNeuButton::Look importLook;
    importLook.icon = QStringLiteral("upload");
    importLook.label = QStringLiteral("Uvezi datoteku");
    importLook.labelColor = [](const QWidget *w, bool) { return TesmorTokens::accent(w); };
    importLook.iconColor = importLook.labelColor;
    m_import = new DsNeuButton(importLook);
    m_import->setObjectName(QStringLiteral("importFile"));
    // Nothing here waits for the import. Its progress and its rows reach the dialog through the
    // state's change signal, like any other change.
    m_import->setAction([st] {
        if (st)
            tesmor::fireAndForget(st->importFile(), "labels: import file");
    });
    m_checkAll = new NeuSoftButton({.label = QString::fromUtf8("Označi sve"), .icon = QStringLiteral("done_all"),
                                    .strokeBorder = true});
    m_checkAll->setObjectName(QStringLiteral("checkAll"));
    m_clearAll = new NeuSoftButton({.label = QStringLiteral("Makni sve"), .icon = QStringLiteral("remove_done"),
                                    .strokeBorder = true});
    m_clearAll->setObjectName(QStringLiteral("clearAll"));
    buttons->addWidget(m_import);
    buttons->addWidget(m_checkAll);
    buttons->addWidget(m_clearAll);
    buttons->addStretch(1);
    col->addLayout(buttons);

    NeuFieldParams fp;
    fp.label = QStringLiteral("Filtriraj SKU/Naziv");
    fp.icon = QStringLiteral("search");
    fp.dense = true;
    fp.onChanged = [st](const QString &t) {
        if (st)
            st->setFilter(t);
    };
    m_filter = new NeuField(fp);
    m_filter->setObjectName(QStringLiteral("importFilter"));
    col->addWidget(m_filter);

    m_counter = new DsText(QString(), 13, 600, onSurface(200, 190));
    col->addWidget(m_counter);
    // The rows of the file that were left out, so none goes unseen.
    m_skipped = new DsText(QString(), 13, 600, errorColor());
    m_skipped->setObjectName(QStringLiteral("importSkipped"));
    m_skipped->setMaxLines(0);
    m_skipped->setVisible(false);
    col->addWidget(m_skipped);

    m_model = new LabelImportRowsModel(state, this);
    // Shared by the click signal and the keyboard handler, so both tick in the same way. It passes
    // the row number in the state: under a filter, the view's own row number would tick a
    // different label.
    auto toggle = [st](const QModelIndex &index) {
        if (st)
            st->toggle(index.data(LabelImportRowsModel::SourceRowRole).toInt());
    };
    m_list = new RowsList(toggle);
    m_list->setObjectName(QStringLiteral("importRows"));
    // The list rings the row it is on; Enter ticks that row instead of
    // applying the dialog.
    drawsOwnFocus(m_list);
    neuKeepsEnter(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    // The view's selection is not used: what is ticked lives in the state and is read through
    // CheckStateRole, so it outlasts filtering and model resets.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, toggle);
    m_empty = new DsText(QStringLiteral("Nema uvezenih stavki. Klikni \"Uvezi datoteku\"."), 14, 500,
                         onSurface(190, 180));
    m_empty->setAlignment(Qt::AlignCenter);
    auto *panelBody = new QWidget;
    m_listOrEmpty = new QStackedLayout(panelBody);
    m_listOrEmpty->addWidget(m_list);
    m_listOrEmpty->addWidget(m_empty);
    col->addWidget(dsInset(panelBody, QMargins(8, 8, 8, 8), 16), 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_cancel = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = [self] {
                                      if (self)
                                          emit self->finished(false);
                                  }});
    m_cancel->setObjectName(QStringLiteral("cancelImport"));
    m_apply = new NeuPrimaryButton({.label = QStringLiteral("Primijeni"), .onPressed = [self] {
                                        if (self)
                                            emit self->finished(true);
                                    }});
    m_apply->setObjectName(QStringLiteral("applyImport"));
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_apply);
    col->addLayout(bottom);

    // Connected and called last, since sync touches nearly every widget made above. The direct
    // call fills the dialog for a state that already has rows when it opens.
    connect(&state, &SafeChangeNotifier::changed, this, &LabelImportDialog::sync);
    sync();
}

void LabelImportDialog::sync()
{
    QPointer<LabelImportDialogState> st(&m_state);
    const bool hasRows = !m_state.rows().isEmpty();
    // Without rows the button gets an empty handler, so there is nothing to call. The handlers are
    // set anew at each change, because rows can arrive while the dialog is open.
    m_checkAll->setOnPressed(hasRows ? std::function<void()>([st] {
        if (st)
            st->checkAll();
    })
                                     : std::function<void()>());
    m_clearAll->setOnPressed(hasRows ? std::function<void()>([st] {
        if (st)
            st->clearAll();
    })
                                     : std::function<void()>());
    m_import->setLoading(m_state.busy());
    m_import->setLabel(m_state.busy() ? QStringLiteral("Uvozim...") : QStringLiteral("Uvezi datoteku"));
    m_counter->setText(m_state.counterText());
    m_skipped->setText(m_state.skippedText());
    m_skipped->setVisible(!m_state.skippedText().isEmpty());
    // Decided by all rows, not the visible ones: a filter that matches nothing shows an empty
    // list, not the text asking the user to import a file.
    m_listOrEmpty->setCurrentWidget(hasRows ? static_cast<QWidget *>(m_list) : m_empty);
    m_model->refresh();
}

QSize LabelImportDialog::sizeHint() const { return {1000, 640}; }

LabelImportDialog *currentLabelImportDialog() { return g_current; }

// Answers true only for an applied dialog; any other way of closing gives false. The ticks and
// imported rows are in `state` either way, and nothing here restores the earlier ones, so the
// caller must go by the answer. `state` must live until the coroutine ends.
QCoro::Task<bool> showLabelImportDialog(const QWidget *context, LabelImportDialogState &state)
{
    auto *content = new LabelImportDialog(state);
    auto *card = new NeuCard(content, NeuCard::Params{QMargins(18, 16, 18, 16), std::nullopt, 0, 22});
    card->setObjectName(QStringLiteral("labelImportCard"));
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(context), card, QColor(0, 0, 0, 110), 1040, 10, true);
    g_current = content;
    // Applying finishes the overlay directly, while cancelling goes through dismiss, where the
    // guard set below can step in. The overlay is also the connection's context, so the raw
    // pointer is not used after the overlay has gone.
    QObject::connect(content, &LabelImportDialog::finished, overlay, [o = overlay.data()](bool apply) {
        if (apply)
            o->finish(NeuModalOverlay::True);
        else
            o->dismiss(NeuModalOverlay::False);
    });
    // An imported file or a changed choice goes only with "Primijeni":
    // closing otherwise asks first.
    QPointer<LabelImportDialogState> st(&state);
    // The rows and the choice are copied at opening and compared when asked, so a tick that was
    // set and taken back need not count as a change. If the state is gone there is nothing to
    // lose, and the answer is false.
    leave_guard::guardForm(content, [st, rows = state.rows(), choice = state.choice()] {
        return st && (st->rows() != rows || !(st->choice() == choice));
    });
    overlay->setDefaultControl(content->applyButton());
    overlay->setEscapeControl(content->cancelButton());
    // Focus starts in the filter, so typing narrows the list at once.
    if (content->filterField())
        content->filterField()->editor()->setFocus();
    const int result = co_await neuAwaitOverlay(overlay);
    co_return result == NeuModalOverlay::True;
}
