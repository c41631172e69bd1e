/*
 * Shows one service document and rebuilds its page from the view model. ServisDetaljiVM fetches
 * the record and signals changed; rebuild() then picks the spinner, the empty state or a freshly
 * built card. The small builders above the class turn labels, lists and long texts into widgets,
 * with object names by which they can be found. The record's widgets are thrown away and made anew
 * each time, so pointers into the page are good only until the next rebuild.
 */
#include "servisni_obrazac/screens/servis_dokument_detalji_screen.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "servisni_obrazac/utils/servis_texts.h"
#include "servisni_obrazac/vm/servis_detalji_vm.h"
#include "servisni_obrazac/widgets/servis_ui.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// One label and value line. The object name is made from the label, so a row labelled "Model" has
// its value under "value:Model".
QWidget *kvRow(const QString &label, const QString &value)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 8);
    h->setSpacing(0);
    auto *l = new DsText(label, 12.8, 600, onSurface(170, 170));
    // One fixed label width makes the values of separate rows start at the same place.
    l->setFixedWidth(140);
    h->addWidget(l, 0, Qt::AlignTop);
    auto *v = new DsText(value, 13.2, 400, onSurface(230, 230));
    v->setMaxLines(0);
    v->setObjectName(QStringLiteral("value:") + label);
    h->addWidget(v, 1);
    return w;
}

// A title with one chip per item, in the order sortedChips gives. An empty list shows a dash
// instead, under the same "chips:" name, so a lookup by name finds something in both cases.
QWidget *chipsBlock(const QString &title, const QStringList &items)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(new DsText(title, 13.2, 600, onSurface(200, 200)));
    if (items.isEmpty()) {
        auto *dash = new DsText(servis::kDash, 13.2, 400, onSurface(160, 160));
        dash->setObjectName(QStringLiteral("chips:") + title);
        v->addWidget(dash);
        return w;
    }
    auto *wrap = new DsWrap(10, 10);
    wrap->setObjectName(QStringLiteral("chips:") + title);
    for (const QString &item : servis::sortedChips(items)) {
        TesmorMetricChipParams p;
        p.label = item;
        p.selected = true;
        p.radius = 10;
        p.color = QColor(0x1D, 0xE9, 0xB6);
        // The chips only display the record, so a tap does nothing.
        p.onTap = [] {};
        wrap->addWidget(new TesmorMetricChip(p));
    }
    v->addWidget(wrap);
    return w;
}

// A title above a framed text. The servis:: prefix below picks the text function of the same name
// instead of this widget builder.
QWidget *textBlock(const QString &title, const QString &text)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(new DsText(title, 13.2, 600, onSurface(200, 200)));
    auto *t = new DsText(servis::textBlock(text), 13.2, 400, onSurface(215, 215));
    t->setMaxLines(0);
    t->setObjectName(QStringLiteral("text:") + title);
    v->addWidget(dsSurface(t, QMargins(12, 12, 12, 12), [](const QWidget *s) {
        return dsStyle(s, 2, 0.65, 0.25, 14, neuBase(s), TesmorTokens::stroke(s));
    }));
    return w;
}

} // namespace

// Sets up three fixed pages and leaves the record's page empty, for rebuild() to fill once there
// is a record.
ServisDokumentDetaljiScreen::ServisDokumentDetaljiScreen(ServisApi &api, Preferences &prefs, qint64 userId,
                                                         qint64 formId, FileOpener opener, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ServisDokumentDetaljiScreen"));
    QPointer<ServisDokumentDetaljiScreen> self(this);
    // The view model reports messages through this callback, which drops them once the screen has
    // gone.
    m_vm = new ServisDetaljiVM(api, prefs, userId, formId, givenOrDesktop(std::move(opener)),
                               [self](const QString &message, ServisSnack kind) {
                                   if (self)
                                       showNeuSnackBar(self, message, servis_ui::snackType(kind));
                               },
                               this);
    m_refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), [self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->fetch(), "service details refresh");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Detalji dokumenta");
    bar.icon = QStringLiteral("description");
    bar.actions = {m_refresh};
    bar.showBack = true;
    bar.onBack = [self] {
        if (!self)
            return;
        // The stack is looked up at the moment of the click, because the screen is pushed onto it
        // only after construction. Without a stack, back does nothing.
        if (auto *stack = PageStack::of(self))
            tesmor::fireAndForget(stack->pop(), "service details back");
    };

    auto *body = new QWidget;
    // Pages by index: 0 spinner, 1 no data, 2 the record. rebuild() switches by these numbers.
    m_content = new QStackedLayout(body);
    m_content->addWidget(servis_ui::centred(new DsSpinner(42)));
    m_content->addWidget(servis_ui::emptyState(QStringLiteral("Nema podataka"),
                                               QStringLiteral("Zapis nije pronađen ili nije dostupan."),
                                               QStringLiteral("folder_off")));
    auto *page = new QWidget;
    m_recordBox = new QVBoxLayout(page);
    m_recordBox->setContentsMargins(16, 12, 16, 16);
    m_content->addWidget(servis_ui::plainScroll(page));

    auto *shell = servis_ui::shell(new TesmorNeuAppBar(bar), body);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    connect(m_vm, &ServisDetaljiVM::changed, this, [self] {
        if (self)
            self->rebuild();
    });
    // Draws the state before the fetch, so the screen shows a page at once; the fetch starts after
    // the connection, so its changes are seen.
    rebuild();
    tesmor::fireAndForget(m_vm->fetch(), "service details load");
}

// Called while the screen's members and widgets still exist.
ServisDokumentDetaljiScreen::~ServisDokumentDetaljiScreen() { m_vm->dispose(); }

int ServisDokumentDetaljiScreen::contentIndex() const { return m_content->currentIndex(); }

// Loading goes before the record: during a refresh the spinner shows, and the page built earlier
// stays behind it untouched. Only with a finished load and a record is the page replaced.
void ServisDokumentDetaljiScreen::rebuild()
{
    if (m_vm->loading()) {
        m_content->setCurrentIndex(0);
        return;
    }
    if (!m_vm->record()) {
        m_content->setCurrentIndex(1);
        return;
    }
    // A reference into the view model's record, used only within this call. The callbacks set
    // below capture self and not f, because a later fetch may replace the record.
    const ServisForm &f = *m_vm->record();
    clearLayout(m_recordBox);
    // The old button goes with the cleared page, and the new record may have no PDF. Reset here,
    // openPdfButton() gives null in that case and not a deleted widget.
    m_openPdf = nullptr;
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(dsIconTile(QStringLiteral("build"), 42, 24, [](const QWidget *w) { return TesmorTokens::accent(w); },
                                 [](const QWidget *w) {
                                     return dsStyle(w, 2, 0.65, 0.25, 12, neuBase(w), TesmorTokens::stroke(w));
                                 }));
    auto *title = new DsText(servis::cardTitle(f), 16, 600, onSurface(235, 225));
    title->setObjectName(QStringLiteral("detailsTitle"));
    header->addWidget(title, 1);
    if (f.hasPdf()) {
        QPointer<ServisDokumentDetaljiScreen> self(this);
        NeuSoftButton::Params p;
        p.label = QStringLiteral("Otvori PDF");
        p.icon = QStringLiteral("picture_as_pdf");
        p.fg = TesmorTokens::accent(this);
        p.labelSize = 13.2;
        p.depth = 3;
        p.onPressed = [self] {
            if (self)
                tesmor::fireAndForget(self->m_vm->openPdf(), "service details PDF");
        };
        auto *button = new NeuSoftButton(p);
        button->setObjectName(QStringLiteral("openPdf"));
        m_openPdf = button;
        header->addWidget(button);
    }
    col->addLayout(header);
    col->addSpacing(12);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    QColor line = TesmorTokens::text(this);
    // An alpha of 40 out of 255 makes a faint line. HexArgb writes the alpha first, so white text
    // colour becomes #28ffffff, which the style sheet reads as a see-through colour.
    line.setAlpha(40);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(line.name(QColor::HexArgb)));
    col->addWidget(rule);
    col->addSpacing(10);
    // detailRows decides which rows there are and in what order; this loop only draws them.
    for (const auto &[label, value] : servis::detailRows(f))
        col->addWidget(kvRow(label, value));
    col->addSpacing(12);
    col->addWidget(chipsBlock(QStringLiteral("Oštećenja"), f.ostecenja));
    col->addSpacing(10);
    col->addWidget(chipsBlock(QStringLiteral("Oprema"), f.oprema));
    col->addSpacing(12);
    col->addWidget(textBlock(QStringLiteral("Opis kvara"), f.opisKvara));
    col->addSpacing(10);
    col->addWidget(textBlock(QStringLiteral("Napomena"), f.napomena));

    auto *card = dsSurface(inner, QMargins(16, 16, 16, 16), [](const QWidget *w) {
        return dsStyle(w, 2, 0.65, 0.25, 16, neuBase(w), TesmorTokens::stroke(w));
    });
    card->setMaximumWidth(980);
    m_recordPage = card;
    // As wide as the page allows up to 980 px, centred.
    auto *row = new QHBoxLayout;
    // The stretches of 1, 100 and 1 leave the card nearly the whole width: of 600 px it gets about
    // 588. Once it reaches its maximum of 980, the sides share the rest, about 210 each at 1400.
    row->addStretch(1);
    row->addWidget(card, 100);
    row->addStretch(1);
    m_recordBox->addLayout(row);
    // Takes the spare height, so a short record stays at the top. It is added again each time
    // because clearLayout empties the box before.
    m_recordBox->addStretch(1);
    // Switched last, when the page is complete.
    m_content->setCurrentIndex(2);
}
