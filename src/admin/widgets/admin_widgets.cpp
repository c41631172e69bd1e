/*
 * Builds the widgets that administration screens share and shows their messages and questions. The
 * builders return widgets without a parent, except where one is passed in, so the caller must
 * place them in a layout or another owner. Colours are handed over as functions of the widget, so
 * they can be resolved for the theme that widget has. A screen typically gets its two pages from
 * headedPages(), and rebuildLater() ties its redrawing to a view model's change signal. SnackUi
 * works on m_screen and does nothing once that is unset.
 */
#include "admin/widgets/admin_widgets.h"
#include "app/widgets/neu_form_dialog.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_box.h"
#include "core/api/state/safe_change_notifier.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_screen_shell.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

namespace admin_ui {

// The stretches above and below keep the inset row in the middle of whatever height the host gets.
QWidget *loadingPanel(const QString &text)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new DsSpinner(18, 2.4));
    h->addWidget(new DsText(text, 14, 500, [](const QWidget *w) { return TesmorTokens::text(w); }));
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("adminLoading"));
    auto *v = new QVBoxLayout(host);
    v->addStretch(1);
    v->addWidget(dsInset(row, QMargins(16, 12, 16, 12)), 0, Qt::AlignCenter);
    v->addStretch(1);
    return host;
}

QWidget *centredNote(const QString &text)
{
    auto *host = new QWidget;
    auto *v = new QVBoxLayout(host);
    auto *t = new DsText(text, 14, 500, [](const QWidget *w) { return TesmorTokens::textMuted(w); });
    t->setObjectName(QStringLiteral("adminNote"));
    v->addStretch(1);
    v->addWidget(t, 0, Qt::AlignCenter);
    v->addStretch(1);
    return host;
}

QTableView *plainTable(QStandardItemModel *model, QWidget *parent)
{
    auto *t = new QTableView(parent);
    // The view does not take ownership of the model, so the caller must keep the model alive or
    // give it a parent.
    t->setModel(model);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setShowGrid(false);
    t->setAlternatingRowColors(true);
    t->setFrameShape(QFrame::NoFrame);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    t->horizontalHeader()->setHighlightSections(false);
    t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without wrapping, a long text is cut short within its row, which suits the fixed default
    // height set below.
    t->setWordWrap(false);
    t->setFont(TesmorMaterialTheme::font(13.5));
    t->horizontalHeader()->setFont(TesmorMaterialTheme::font(13, 600));
    // The vertical header is hidden but still governs row heights, so this is where the 40 pixels
    // per row are set.
    t->verticalHeader()->setDefaultSectionSize(40);
    return t;
}

QWidget *sectionHead(const QString &icon, const QString &title, const QString &subtitle)
{
    auto *host = new QWidget;
    auto *h = new QHBoxLayout(host);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new DsIcon(icon, 20, [](const QWidget *w) {
        return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).secondary;
    }), 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(new DsText(title, 16.5, 600, [](const QWidget *w) { return TesmorTokens::text(w); }));
    // No label is made for an empty subtitle, so the column adds neither a blank line nor its
    // spacing.
    if (!subtitle.isEmpty())
        col->addWidget(new DsText(subtitle, 12.5, 400, [](const QWidget *w) { return TesmorTokens::textMuted(w); }));
    h->addLayout(col, 1);
    return host;
}

// Page 0 is the progress indicator and page 1 the header with the body. A stacked layout shows the
// first page added, so the screen opens on the progress page until the caller switches the
// returned layout to index 1. The screen must not have a layout yet, because one is installed on
// it here.
QStackedLayout *headedPages(QWidget *screen, QWidget *header, QWidget *body)
{
    auto *content = new QWidget;
    auto *cv = new QVBoxLayout(content);
    cv->setContentsMargins(12, 12, 12, 12);
    cv->setSpacing(12);
    cv->addWidget(new TesmorTopBar(header));
    cv->addWidget(body, 1);
    auto *progressHost = new QWidget;
    auto *pv = new QVBoxLayout(progressHost);
    pv->addStretch(1);
    pv->addWidget(new NeuProgressIndeterminate, 0, Qt::AlignCenter);
    pv->addStretch(1);
    auto *pagesHost = new QWidget;
    auto *pages = new QStackedLayout(pagesHost);
    pages->addWidget(progressHost);
    pages->addWidget(content);
    auto *root = new QVBoxLayout(screen);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new TesmorScreenShell({.body = pagesHost}));
    return pages;
}

// The scroll area takes ownership of body. With a resizable widget and no horizontal bar, body
// follows the width of the viewport and scrolls only vertically.
QScrollArea *plainScroll(QWidget *body)
{
    auto *s = new QScrollArea;
    s->setWidget(body);
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the body's autoFillBackground on. Done earlier, it
    // would be undone and the body would paint over the surface behind it.
    body->setAutoFillBackground(false);
    return s;
}

// The slot must already have a layout. Old widgets are deleted at once, not later, so this must
// not be called from a signal handler of a widget inside the slot, and w must not be one of the
// widgets already there.
void replaceIn(QWidget *slot, QWidget *w)
{
    while (QLayoutItem *item = slot->layout()->takeAt(0)) {
        // takeAt() hands over the layout item, and deleting the item does not delete its widget,
        // so both are deleted, the widget first because it is reached through the item.
        delete item->widget();
        delete item;
    }
    slot->layout()->addWidget(w);
    w->show();
}

// The clear button is handed back through clear so the caller can control it separately; the
// pointer is written without a check and must not be null.
NeuField *searchField(const QString &label, std::function<void(const QString &)> onText, QWidget **clear)
{
    // The button is a parameter of the field, so it has to exist first, yet its tap must reach the
    // field. This shared holder solves that: it is empty while the button is built and filled once
    // the field exists. The QPointer inside turns null if the field is destroyed, and a tap then
    // does nothing.
    auto field = std::make_shared<QPointer<NeuField>>();
    NeuFieldParams fp;
    fp.label = label;
    fp.icon = QStringLiteral("search");
    auto *clearBox = new NeuIconBox({.icon = QStringLiteral("close"), .size = 30, .iconSize = 16, .corner = 10,
                                     .onTap = [field, onText] {
                                         if (*field) {
                                             (*field)->setText(QString());
                                             onText(QString());
                                         }
                                     },
                                     .tooltip = QStringLiteral("Očisti")});
    fp.suffix = clearBox;
    fp.onChanged = onText;
    auto *f = new NeuField(fp);
    *field = f;
    *clear = clearBox;
    return f;
}

// Merges bursts of changes into one rebuild. If the view model signals three times within one
// handler, the first signal queues a rebuild, the other two find *pending set and return, and the
// screen is rebuilt once when control is back in the event loop.
void rebuildLater(QWidget *screen, SafeChangeNotifier *vm, std::function<void()> rebuild)
{
    auto pending = std::make_shared<bool>(false);
    QPointer<QWidget> target(screen);
    // With screen as the context object, the connection ends when the screen is destroyed.
    QObject::connect(vm, &SafeChangeNotifier::changed, screen, [target, pending, rebuild] {
        if (!target || *pending)
            return;
        *pending = true;
        // Queued so the rebuild runs outside the code that raised the signal and may delete
        // widgets still handling an event. The flag is cleared before rebuild() runs, so a change
        // raised during the rebuild queues another one instead of being lost.
        QMetaObject::invokeMethod(
            target.data(),
            [target, pending, rebuild] {
                *pending = false;
                if (target)
                    rebuild();
            },
            Qt::QueuedConnection);
    });
}

// The texts are taken by value because the coroutine stays suspended while the dialog is open,
// when the caller's strings may be gone. The local shared pointer keeps the dialog's handle for
// the same time.
QCoro::Task<bool> showFormDialog(QWidget *context, QString title, QString icon, QWidget *body, QString confirmLabel,
                                 QString confirmIcon, std::function<QCoro::Task<std::optional<QString>>()> action)
{
    std::shared_ptr<NeuFormDialog> dialog =
        openNeuFormDialog(context,
                          {.title = title, .icon = icon, .body = body, .maxWidth = 560, .confirmLabel = confirmLabel,
                           .confirmIcon = confirmIcon},
                          std::move(action));
    co_return co_await neuFormDialogClosed(dialog);
}

QCoro::Task<bool> SnackUi::askRestoreDeletedUser(QString username)
{
    // A missing screen gives the same answer as a refusal, so UsersVM::save goes on to report the
    // original failure.
    if (!m_screen)
        co_return false;
    const std::optional<bool> yes = co_await showNeuConfirmDialog(
        m_screen, QStringLiteral("Korisnik je ranije obrisan"),
        QStringLiteral("Korisnik \"") + username
            + QStringLiteral("\" je ranije obrisan pa se ne vidi na popisu. Vratiti ga s upisanim imenom, ulogom i "
                             "lozinkom?"),
        QStringLiteral("Vrati korisnika"));
    // Only an explicit yes counts; a dialog that ends without an answer yields an empty optional,
    // which compares unequal to true.
    co_return yes == std::optional<bool>(true);
}

void SnackUi::showSnack(const QString &message, bool error)
{
    if (m_screen)
        showNeuSnackBar(m_screen, message, error ? NeuSnackType::error : NeuSnackType::info);
}

} // namespace admin_ui
