/*
 * Builds the page on which an offer is entered and mirrors a NovaPonudaScreenState in it. Field
 * callbacks pass what is typed to the state; its changed signal runs sync(), which writes texts,
 * marks, figures, totals and the item table back and replaces the two main buttons when their look
 * changes. The state in turn uses the screen to point at a field, show a message or animate a row.
 * The state must exist before the sections are built and must outlive the widgets, which the
 * destructor sees to.
 */
#include "ponude/screens/nova_ponuda_screen.h"

#include "app/widgets/focus_in_view.h"
#include "utils/hr_format.h"
#include "app/widgets/tab_order.h"
#include "core/files/desktop_opener.h"
#include "app/widgets/file_chooser.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_number_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/type_ahead_field.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/round2.h"
#include "ponude/widgets/neu_ponuda_animated_table.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using ponude::priceFormat;

namespace nova_ponuda {

const QString kEuro = QString::fromUtf8(" €");

// A flat raised panel of corner 14: painted, so a card of any height costs
// no shadow bitmap.
class FlatCard : public QWidget
{
public:
    // The layout takes ownership of the body. The bottom margin is 2 px larger than the others,
    // because the painted face ends higher above the lower edge to leave room for the shadow.
    explicit FlatCard(QWidget *body)
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(16, 16, 16, 18);
        l->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = TesmorTokens::isDark(this);
        // The face leaves 1 px free at the top and sides and 3 px at the bottom, so the shadow,
        // drawn 2 px lower, still fits in the widget. In a card 100 px high the face runs from 1
        // to 97 and the shadow from 3 to 99.
        const QRectF face = QRectF(rect()).adjusted(1, 1, -1, -3);
        p.setPen(Qt::NoPen);
        // The shadow is painted first and without a pen; the face then covers it except for the
        // strip below. Dark themes get a much stronger shadow, alpha 80 against 22.
        p.setBrush(QColor(0, 0, 0, dark ? 80 : 22));
        p.drawRoundedRect(face.translated(0, 2), 14, 14);
        p.setBrush(TesmorTokens::surface(this));
        p.setPen(QPen(TesmorTokens::stroke(this), 1));
        p.drawRoundedRect(face, 14, 14);
    }
};

// Label/value chips that update in place; emphasised values in the accent.
class FigurePill : public QWidget
{
public:
    struct Row
    {
        QString label;
        QString value;
        bool emphasis = false;
    };
    explicit FigurePill(QList<Row> rows, int minChip = 150) : m_rows(std::move(rows)), m_minChip(minChip)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // The index must be within the rows given to the constructor. An equal value causes no
    // repaint. A new one needs no new layout either, since the size depends on the number of rows
    // and the width, not on the texts.
    void setValue(int i, const QString &v)
    {
        if (m_rows[i].value == v)
            return;
        m_rows[i].value = v;
        update();
    }
    // Returns the value of the first row with this label, or an empty string when there is none.
    QString value(const QString &label) const
    {
        for (const Row &r : m_rows)
            if (r.label == label)
                return r.value;
        return QString();
    }
    bool hasHeightForWidth() const override { return true; }
    // The number of lines is the row count divided by the columns, rounded up; a line is 46 px
    // high with 6 px between lines. Seven rows at a minimum of 150 in a width of 640 make 4
    // columns and 2 lines, which is 2 * 46 + 6 = 98 px.
    int heightForWidth(int w) const override
    {
        const int cols = columns(w);
        const int lines = (int(m_rows.size()) + cols - 1) / cols;
        return lines * 46 + (lines - 1) * 6;
    }
    // Prefers two columns, or one if there is a single row. Seven rows at a minimum of 150 ask for
    // 300 px by four lines, 4 * 46 + 3 * 6 = 202 px.
    QSize sizeHint() const override { return QSize(m_minChip * std::min<int>(2, m_rows.size()), heightForWidth(m_minChip * 2)); }
    QSize minimumSizeHint() const override { return QSize(m_minChip, heightForWidth(m_minChip)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Uses the same column count as heightForWidth(), so the chips painted here fill just the
        // height that was asked for. At a width of 640 with 4 columns a chip is (640 - 18) / 4 =
        // 155.5 px wide.
        const int cols = columns(width());
        const double cw = (width() - (cols - 1) * 6.0) / cols;
        const QColor accent = TesmorTokens::accent(this);
        const QColor text = TesmorTokens::text(this);
        const QColor muted = TesmorTokens::textMuted(this);
        const QFont lf = TesmorMaterialTheme::font(11.5, 500);
        const QFont vf = TesmorMaterialTheme::font(14, 700);
        for (int i = 0; i < m_rows.size(); ++i) {
            const int r = i / cols, c = i % cols;
            // The 52 px step from line to line is the chip's 46 px plus the 6 px gap used in
            // heightForWidth(); change them together.
            const QRectF chip(c * (cw + 6), r * 52.0, cw, 46);
            p.setPen(QPen(m_rows[i].emphasis ? TesmorTokens::tint(this, accent, 90, 70) : TesmorTokens::stroke(this), 1));
            p.setBrush(TesmorTokens::tint(this, accent, m_rows[i].emphasis ? 26 : 12, m_rows[i].emphasis ? 20 : 8));
            p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            p.setFont(lf);
            p.setPen(muted);
            // Inside the 4 px padding 38 px remain, split into 17 for the label and 21 for the
            // value. Text too wide for the chip is cut at the right with an ellipsis, so it does
            // not run into the next one.
            const QRectF inner = chip.adjusted(12, 4, -12, -4);
            p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 17), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(lf).elidedText(m_rows[i].label, Qt::ElideRight, inner.width()));
            p.setFont(vf);
            p.setPen(m_rows[i].emphasis ? accent : text);
            p.drawText(QRectF(inner.left(), inner.top() + 17, inner.width(), 21), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(vf).elidedText(m_rows[i].value, Qt::ElideRight, inner.width()));
        }
    }

private:
    // At least one column, and no more than there are rows. The inner max() keeps the upper bound
    // from dropping below the lower one when there are no rows, for which std::clamp is undefined.
    // The gaps are not counted, so a chip can end up a little under the minimum: 300 px at 150
    // give two chips of 147.
    int columns(int w) const { return std::clamp(w / m_minChip, 1, std::max<int>(1, m_rows.size())); }
    QList<Row> m_rows;
    int m_minChip;
};

// Children side by side (with their stretch) from `breakpoint` px of width,
// else in a grid of `narrowColumns`.
class ResponsiveBox : public QWidget
{
public:
    // The children get their parent here, ahead of any layout, and the box starts in the narrow
    // form until its first resize tells the width. The stretch values count only in the wide form.
    ResponsiveBox(QList<QWidget *> items, QList<int> stretch, int breakpoint, int narrowColumns = 1)
        : m_items(std::move(items)), m_stretch(std::move(stretch)), m_breakpoint(breakpoint), m_narrowColumns(narrowColumns)
    {
        for (QWidget *w : m_items)
            w->setParent(this);
        arrange(false);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        const bool wide = width() >= m_breakpoint;
        // The layout is made anew only when the width crosses the breakpoint, not on each step of
        // a resize.
        if (wide != m_wide)
            arrange(wide);
    }

private:
    void arrange(bool wide)
    {
        m_wide = wide;
        // A widget can hold one layout at a time, so the old one goes before the next is made.
        // Deleting a layout leaves its widgets alive, as they are children of the box. On the
        // first call there is none, and deleting null does nothing.
        delete layout();
        if (wide) {
            auto *h = new QHBoxLayout(this);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(12);
            // An item without an entry in the stretch list gets a stretch of 1.
            for (int i = 0; i < m_items.size(); ++i)
                h->addWidget(m_items[i], m_stretch.value(i, 1), Qt::AlignBottom);
        } else {
            auto *g = new QGridLayout(this);
            g->setContentsMargins(0, 0, 0, 0);
            g->setHorizontalSpacing(12);
            g->setVerticalSpacing(10);
            // Fills the grid row by row: with five items in two columns, item 4 stands alone in
            // row 2, column 0. The column count is a divisor and must be at least 1.
            for (int i = 0; i < m_items.size(); ++i)
                g->addWidget(m_items[i], i / m_narrowColumns, i % m_narrowColumns, Qt::AlignBottom);
        }
    }

    QList<QWidget *> m_items;
    QList<int> m_stretch;
    int m_breakpoint;
    int m_narrowColumns;
    bool m_wide = false;
};

namespace {

// The context widget is used here just for the size and weight. The colour is a function that asks
// the theme each time it is called, so it is not fixed when the title is made.
DsText *titleText(const QString &t, QWidget *ctx)
{
    TesmorTextStyle st = NeuStyles::sectionTitle(ctx);
    return new DsText(t, st.size, st.weight, [](const QWidget *w) {
        QColor c = TesmorTokens::text(w);
        c.setAlpha(TesmorTokens::isDark(w) ? 235 : 220);
        return c;
    });
}

QWidget *divider()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    // Without this flag the widget would not paint its palette's Window colour, and the line would
    // not be seen.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor(127, 127, 127, 60));
    line->setPalette(pal);
    return line;
}

} // namespace
} // namespace nova_ponuda

using namespace nova_ponuda;

namespace {

// The platform's folder dialog and viewer where the caller gave none.
NovaPonudaServices withPlatformDefaults(NovaPonudaServices services)
{
    // Only what the caller left empty is filled in, so a chooser passed in is kept.
    if (!services.chooser)
        services.chooser = tesmor::chooser::folderChooser(nullptr, QStringLiteral("ponude_pdf_folder"));
    services.opener = givenOrDesktop(std::move(services.opener));
    return services;
}

// Indexed by the number of a PonudaItemField, as are m_item, m_itemParams and the marks in sync().
// The order here must follow that enum, or a field would show one label and edit another value.
// The texts are UTF-8 and are decoded where they are used.
const char *const kItemLabels[8] = {"Količina", "Nabavna (€)", "Rabat (%)", "Marža (%)",
                                    "RUC (€)",  "MPC (€)",     "Kupčev rabat (%)", "PDV (%)"};
// Indexed by PonudaCalcField in the same way.
const char *const kCalcLabels[4] = {"Popust kupcu (%)", "Kickback (%)", "Ciljna marža (%)", "PDV (%)"};

// Finds the shown text that belongs to a number field. The result is a reference into the item, so
// use it while the item is still there.
const tesmor::AmountText &controllerText(const PonudaStavka &s, PonudaItemField f)
{
    switch (f) {
    case PonudaItemField::kolicina: return s.kolicinaController.shown();
    case PonudaItemField::nabavna: return s.nabavnaController.shown();
    case PonudaItemField::rabat: return s.rabatController.shown();
    case PonudaItemField::marza: return s.marzaController.shown();
    case PonudaItemField::ruc: return s.rucController.shown();
    case PonudaItemField::mpc: return s.mpcController.shown();
    case PonudaItemField::kupcevRabat: return s.kupcevRabatController.shown();
    // Leaves the switch for the return below, so that the function has a result on the path after
    // the switch as well.
    case PonudaItemField::pdv: break;
    }
    return s.pdvController.shown();
}

// Writes only a text that differs. What the user types has already reached the state, so the field
// being typed in is left alone when sync() comes round. A null field is skipped.
void setIfChanged(NeuField *f, const QString &t)
{
    if (f && f->text() != t)
        f->setText(t);
}

} // namespace

NovaPonudaScreen::NovaPonudaScreen(NovaPonudaServices services, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NovaPonudaScreen"));
    // The logger's address is taken first, because services is moved from on the next line and
    // must not be read after that.
    UserActivityLogger *logger = &services.logger;
    m_state = new NovaPonudaScreenState(withPlatformDefaults(std::move(services)), this, this);
    // A rail click, signing out or closing the window asks before typed work
    // goes; the table built with the first item takes the registration.
    QPointer<NovaPonudaScreenState> state(m_state);
    // The guard's callbacks hold the state weakly. Once it is gone they report no unsaved work and
    // an empty text.
    m_form = leave_guard::guardPage(this, {.hasUnsavedWork = [state] { return state && state->hasUnsavedWork(); },
                                           .message = [state] { return state ? state->unsavedWorkText() : QString(); },
                                           .save = {}});
    // The order matters: the sections read the date, validity and calculator texts from the state,
    // and sync() needs the finished widgets and, for a table, m_form. The asynchronous start comes
    // last, so that its changes meet a connected and filled page.
    build();
    connect(m_state, &SafeChangeNotifier::changed, this, &NovaPonudaScreen::sync);
    sync();
    QPointer<NovaPonudaScreen> self(this);
    // The opening entry goes out right after the screen is up, while it is shown.
    QTimer::singleShot(0, this, [self, logger] {
        if (self)
            tesmor::fireAndForget(logger->access(QStringLiteral("Nova ponuda"),
                                                 QStringLiteral("Otvoren ekran NovaPonudaScreen")),
                                  "offer editor: opening entry");
    });
    tesmor::fireAndForget(m_state->_initAsync(), "offer editor: start");
}

NovaPonudaScreen::~NovaPonudaScreen()
{
    // The state is told to stop before the widgets go, as their removal can still set off
    // callbacks that lead to it.
    m_state->dispose();
    // The widgets go first, while the state they report to still exists.
    // (Deleting one may take others with it, as a field takes its popup.)
    QList<QPointer<QWidget>> children;
    // Direct children are enough, since each takes its own subtree along. They are collected
    // before any is deleted, because deleting changes the child list. An entry that went with
    // another one has become null by its turn, and deleting null does nothing.
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        children << w;
    for (const QPointer<QWidget> &w : children)
        delete w.data();
}

// ---------------------------------------------------------------------------
// Building

void NovaPonudaScreen::build()
{
    // The sections are created first and only collected; arrangeColumns() at the end puts them
    // into a column. Until sync() runs, the table card has no table and the places for the two
    // main buttons are empty.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    TesmorNeuAppBar::Params ap;
    ap.title = QStringLiteral("Nova ponuda");
    ap.icon = QStringLiteral("request_quote");
    auto *bar = new TesmorNeuAppBar(ap);

    m_scroll = new QScrollArea;
    // The page follows the width of the viewport and the horizontal bar is off, so
    // arrangeColumns() has to keep the content narrow enough to fit.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageLay = new QHBoxLayout(page);
    pageLay->setContentsMargins(16, 8, 16, 24);
    m_content = new QWidget;
    // A click beside the fields moves the focus here. retire() uses the same widget as a place to
    // park the focus.
    m_content->setFocusPolicy(Qt::ClickFocus);
    pageLay->addWidget(m_content, 0, Qt::AlignTop);
    pageLay->setAlignment(m_content, Qt::AlignHCenter | Qt::AlignTop);
    m_columns = new QHBoxLayout(m_content);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(16);
    auto *leftHost = new QWidget;
    m_left = new QVBoxLayout(leftHost);
    m_left->setContentsMargins(0, 0, 0, 0);
    m_left->setSpacing(16);
    m_rightHost = new QWidget;
    m_right = new QVBoxLayout(m_rightHost);
    m_right->setContentsMargins(0, 0, 0, 0);
    m_right->setSpacing(16);
    m_columns->addWidget(leftHost, 7, Qt::AlignTop);
    m_columns->addWidget(m_rightHost, 6, Qt::AlignTop);
    m_scroll->setWidget(page);

    // The position in this list decides the column. The offer data, supplier and item entry are 0
    // to 2 and stay on the left; the table and the totals are 3 and 4 and go to the right when
    // there is room for two. A new card in between shifts that border.
    m_cards << podaciOPonudiSection() << dobavljacIDokumentSection() << editorStavkeSection();
    auto *tableBody = new QWidget;
    m_tableCardBody = new QVBoxLayout(tableBody);
    m_tableCardBody->setContentsMargins(0, 0, 0, 0);
    m_tableCard = sectionCard(QStringLiteral("Tablica stavki"),
                              QStringLiteral("U tablici se prikazuju sve dodane stavke ponude.\n"
                                             "Možeš uređivati, brisati ili ponovno preračunavati iznose.\n"
                                             "Redovi s preniskom maržom bit će označeni bojom radi upozorenja."),
                              tableBody);
    // Hidden until the offer has an item; from then on sync() decides whether it shows.
    m_tableCard->hide();
    m_cards << m_tableCard << ukupniPregledSection();

    auto *shell = new TesmorScreenShell({.appBar = bar, .body = m_scroll});
    outer->addWidget(shell);
    arrangeColumns();
}

// Wraps a body in a card with a heading and a help button. The title is used three times: as the
// heading, as the title of the help dialog and as the card's object name, so a change of wording
// changes the name too.
QWidget *NovaPonudaScreen::sectionCard(const QString &title, const QString &help, QWidget *body)
{
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(titleText(title, this), 1);
    QPointer<NovaPonudaScreen> self(this);
    auto *helpBtn = new NeuIconAction(QStringLiteral("help_outline"), QStringLiteral("Pomoć"), [self, title, help] {
        if (self)
            tesmor::fireAndForget(showNeuInfoDialog(self, title, help, NeuDialogType::info), "offer editor: help");
    }, 30);
    head->addWidget(helpBtn);
    v->addLayout(head);
    v->addWidget(body);
    auto *card = new FlatCard(inner);
    card->setObjectName(title);
    return card;
}

QWidget *NovaPonudaScreen::podaciOPonudiSection()
{
    QPointer<NovaPonudaScreen> self(this);
    // The handler runs on a press, by which time m_kupac exists, although it is created further
    // down. Only the state is emptied; the text in the field follows through sync().
    auto *clear = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Očisti"), [self] {
        if (!self)
            return;
        self->m_kupac->closeList();
        self->m_state->setKupac(QString());
    }, 26);
    TypeAheadFieldParams kp;
    kp.field.label = QStringLiteral("Kupac");
    kp.field.limit = &tesmor::limits::offer::kupac;
    kp.field.icon = QStringLiteral("business");
    kp.field.suffix = clear;
    kp.field.textInputAction = TesmorInputAction::next;
    kp.field.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setKupac(t);
    };
    // Enter takes the first match, closes the list and goes on to the supplier. That field is
    // built by the next section, so it is looked up when Enter is pressed and not captured here.
    kp.field.onEditingComplete = [self] {
        if (!self)
            return;
        self->m_state->_acceptFirstKupac();
        self->m_kupac->closeList();
        self->moveFocus(self->m_dobavljac->field()->editor());
    };
    kp.emptyText = QStringLiteral("Nema pronađenih primatelja");
    // The query is taken by value because it has to last through the wait. The state is held by
    // its own weak pointer, and the results are built from what the search returned, so the screen
    // is not touched after the wait. A search without an answer stays nullopt, apart from an empty
    // list, which means that nothing matched.
    kp.search = [self](QString q) -> QCoro::Task<std::optional<QList<TypeAheadSuggestion>>> {
        if (!self)
            co_return std::nullopt;
        QPointer<NovaPonudaScreenState> st(self->m_state);
        const std::optional<QList<Kupac>> found = co_await st->searchKupci(q);
        if (!found)
            co_return std::nullopt;
        QList<TypeAheadSuggestion> out;
        for (const Kupac &k : *found) {
            // The second line joins the place and the phone and leaves out whichever is missing,
            // so no stray separator appears.
            QStringList second;
            if (!k.mjesto.value_or(QString()).isEmpty())
                second << *k.mjesto;
            if (!k.telefon.value_or(QString()).isEmpty())
                second << QString::fromUtf8("📞 ") + *k.telefon;
            out.append({k.naziv, second.join(QStringLiteral(" • ")), QStringLiteral("person"), false});
        }
        co_return out;
    };
    kp.onSelected = [self](int i) {
        // The index is applied to the state's results of this moment, not to the suggestions made
        // above. If those results have become fewer, the pick is dropped.
        if (!self || i >= self->m_state->kupacResults().size())
            return;
        self->m_state->pickKupac(self->m_state->kupacResults()[i]);
        self->m_kupac->closeList();
        self->moveFocus(self->m_dobavljac->field()->editor());
    };
    m_kupac = new TypeAheadField(kp);
    m_kupac->setObjectName(QStringLiteral("kupacField"));
    clear->showOnlyWithText(m_kupac->field()->lineEdit());

    auto *add = new NeuIconAction(QStringLiteral("person_add"), QStringLiteral("Dodaj novog primatelja"), [self] {
        if (self)
            tesmor::fireAndForget(self->_showAddPrimateljDialog(), "offer editor: add recipient");
    });
    m_addRecipient = add;
    auto *recipientRow = new QWidget;
    auto *rr = new QHBoxLayout(recipientRow);
    rr->setContentsMargins(0, 0, 0, 0);
    rr->setSpacing(8);
    rr->addWidget(m_kupac, 1);
    rr->addWidget(add, 0, Qt::AlignBottom);

    m_date = new NeuDateRow(m_state->datum().date(), [self] {
        if (self)
            tesmor::fireAndForget(self->pickDate(), "offer editor: date");
    });
    NeuFieldParams vp;
    vp.label = QStringLiteral("Valjanost (dana)");
    vp.icon = QStringLiteral("timer");
    vp.keyboard = TesmorKeyboard::number;
    vp.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setValjanost(t);
    };
    m_valjanost = new NeuField(vp);
    m_valjanost->setText(m_state->valjanost());

    auto *userPill = new QWidget;
    auto *up = new QHBoxLayout(userPill);
    up->setContentsMargins(12, 6, 12, 6);
    up->setSpacing(8);
    up->addWidget(new DsText(QStringLiteral("Korisnik"), 12, 500, [](const QWidget *w) { return TesmorTokens::textMuted(w); }));
    m_korisnik = new DsText(QStringLiteral("Nepoznati"), 14, 700, [](const QWidget *w) { return TesmorTokens::accent(w); });
    up->addWidget(m_korisnik);
    up->addStretch(1);

    // The recipient and the date share a row in the ratio 3 to 2 from 860 px of the box's own
    // width; below that they stand under each other.
    auto *first = new ResponsiveBox({recipientRow, m_date}, {3, 2}, 860);
    auto *second = new ResponsiveBox({m_valjanost, userPill}, {1, 1}, 420);
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(first);
    v->addWidget(second);
    return sectionCard(QStringLiteral("Podaci o ponudi"),
                       QStringLiteral("U ovom dijelu unosiš osnovne informacije o ponudi:\n"
                                      "- Kupca ili primatelja (možeš odabrati iz baze ili dodati novog)\n"
                                      "- Datum ponude\n"
                                      "- Rok valjanosti (u danima)\n\n"
                                      "Ovi podaci se prikazuju na PDF dokumentu ponude i koriste za spremanje u bazu "
                                      "podataka za kasniju ponovnu upotrebu."),
                       body);
}

QWidget *NovaPonudaScreen::dobavljacIDokumentSection()
{
    QPointer<NovaPonudaScreen> self(this);
    TypeAheadFieldParams dp;
    dp.field.label = QString::fromUtf8("Dobavljač");
    dp.field.limit = &tesmor::limits::offer::dobavljac;
    dp.field.icon = QStringLiteral("local_shipping");
    dp.field.textInputAction = TesmorInputAction::next;
    dp.field.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setDobavljac(t);
    };
    // The same path as for the recipient: take the first match, close the list, go on to the next
    // field, which here is the document reference.
    dp.field.onEditingComplete = [self] {
        if (!self)
            return;
        self->m_state->_acceptFirstDobavljac();
        self->m_dobavljac->closeList();
        self->moveFocus(self->m_veza->editor());
    };
    dp.emptyText = QString::fromUtf8("Nema pronađenih dobavljača");
    dp.search = [self](QString q) -> QCoro::Task<std::optional<QList<TypeAheadSuggestion>>> {
        if (!self)
            co_return std::nullopt;
        QPointer<NovaPonudaScreenState> st(self->m_state);
        const std::optional<QList<DobavljacPrijedlog>> found = co_await st->searchDobavljaci(q);
        if (!found)
            co_return std::nullopt;
        QList<TypeAheadSuggestion> out;
        for (const DobavljacPrijedlog &e : *found) {
            // The second line gathers the OIB, place, e-mail and phone in this order, and skips
            // the empty ones.
            QStringList second;
            if (!e.oib.isEmpty())
                second << QStringLiteral("OIB: ") + e.oib;
            for (const QString &t : {e.mjesto, e.email})
                if (!t.isEmpty())
                    second << t;
            if (!e.telefon.isEmpty())
                second << QString::fromUtf8("📞 ") + e.telefon;
            out.append({e.naziv, second.join(QStringLiteral(" • ")), QStringLiteral("local_shipping"), e.isPrimke()});
        }
        co_return out;
    };
    dp.onSelected = [self](int i) {
        if (!self || i >= self->m_state->dobavljacResults().size())
            return;
        // A copy, so the chosen supplier does not depend on the result list, should the pick
        // change it.
        const DobavljacPrijedlog pick = self->m_state->dobavljacResults()[i];
        self->m_state->pickDobavljac(pick);
        self->m_dobavljac->closeList();
        self->moveFocus(self->m_veza->editor());
    };
    m_dobavljac = new TypeAheadField(dp);
    m_dobavljac->setObjectName(QStringLiteral("dobavljacField"));

    NeuFieldParams vp;
    vp.label = QStringLiteral("Veza na dokument");
    vp.limit = &tesmor::limits::offer::veza;
    vp.icon = QStringLiteral("link");
    vp.textInputAction = TesmorInputAction::next;
    vp.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setVeza(t);
    };
    vp.onEditingComplete = [self] {
        if (self)
            self->moveFocus(self->m_sifra->field()->editor());
    };
    m_veza = new NeuField(vp);
    auto *body = new ResponsiveBox({m_dobavljac, m_veza}, {1, 1}, 560);
    return sectionCard(QString::fromUtf8("Dobavljač i dokument"),
                       QString::fromUtf8("Ovdje se unosi dobavljač i veza na dokument (npr. broj narudžbenice ili "
                                         "ponude dobavljača).\nPovezivanjem olakšavaš praćenje porijekla artikala i "
                                         "troškova nabave."),
                       body);
}

QWidget *NovaPonudaScreen::editorStavkeSection()
{
    QPointer<NovaPonudaScreen> self(this);
    // Makes the search callback for both article fields. The flag picks the search and also which
    // text leads: for code "A1" and name "Vijak", the code field lists "A1" with "Vijak" below it,
    // and the name field lists "Vijak" with the code below it. An empty code shows as "-".
    auto articleSearch = [self](bool bySifra) {
        return [self, bySifra](QString q) -> QCoro::Task<std::optional<QList<TypeAheadSuggestion>>> {
            if (!self)
                co_return std::nullopt;
            QPointer<NovaPonudaScreenState> st(self->m_state);
            // Two plain awaits: g++ 12 destroys a co_await result inside ?: twice.
            std::optional<QList<ArtiklPrijedlog>> found;
            if (bySifra)
                found = co_await st->searchSifra(q);
            else
                found = co_await st->searchNaziv(q);
            if (!found)
                co_return std::nullopt;
            QList<TypeAheadSuggestion> out;
            for (const ArtiklPrijedlog &hit : *found) {
                const QString &sifra = hit.sifra;
                const QString &naziv = hit.naziv;
                const bool rollup = hit.fromRollup();
                if (bySifra)
                    out.append({sifra.isEmpty() ? QStringLiteral("-") : sifra, naziv, QStringLiteral("qr_code"), rollup});
                else
                    out.append({naziv, QString::fromUtf8("Šifra: ") + (sifra.isEmpty() ? QStringLiteral("-") : sifra),
                                QStringLiteral("inventory_2"), rollup});
            }
            co_return out;
        };
    };

    TypeAheadFieldParams sp;
    sp.field.label = QString::fromUtf8("Šifra artikla");
    sp.field.limit = &tesmor::limits::offer::sifra;
    sp.field.icon = QStringLiteral("qr_code");
    sp.field.textInputAction = TesmorInputAction::next;
    sp.field.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setSifra(t);
    };
    // Enter takes the first match by code and goes on to the quantity, past the name field, which
    // a found article fills through sync().
    sp.field.onEditingComplete = [self] {
        if (!self)
            return;
        self->m_state->_acceptFirstSifra();
        self->m_sifra->closeList();
        self->moveFocus(self->m_item[int(PonudaItemField::kolicina)]->field()->editor());
    };
    sp.emptyText = QString::fromUtf8("Nema pronađe šifre");
    sp.search = articleSearch(true);
    sp.onSelected = [self](int i) {
        if (!self || i >= self->m_state->sifraResults().size())
            return;
        const ArtiklPrijedlog hit = self->m_state->sifraResults()[i];
        self->m_state->pickArticle(hit);
        self->m_sifra->closeList();
        // On to the quantity, as Enter in the field goes.
        self->moveFocus(self->m_item[int(PonudaItemField::kolicina)]->field()->editor());
    };
    m_sifra = new TypeAheadField(sp);
    m_sifra->setObjectName(QStringLiteral("sifraField"));

    TypeAheadFieldParams np;
    np.field.label = QStringLiteral("Naziv artikla");
    np.field.limit = &tesmor::limits::offer::naziv;
    np.field.icon = QStringLiteral("inventory_2");
    np.field.textInputAction = TesmorInputAction::done;
    np.field.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setNaziv(t);
    };
    np.field.onEditingComplete = [self] {
        if (!self)
            return;
        // Unlike the code field, the list is closed only when a first match was accepted. The
        // focus goes to the quantity in both cases, so a name typed freely can be kept.
        if (self->m_state->_acceptFirstNaziv())
            self->m_naziv->closeList();
        self->moveFocus(self->m_item[int(PonudaItemField::kolicina)]->field()->editor());
    };
    np.emptyText = QString::fromUtf8("Nema pronađenog artikla");
    np.search = articleSearch(false);
    np.onSelected = [self](int i) {
        if (!self || i >= self->m_state->nazivResults().size())
            return;
        const ArtiklPrijedlog hit = self->m_state->nazivResults()[i];
        self->m_state->pickArticle(hit);
        self->m_naziv->closeList();
        self->moveFocus(self->m_item[int(PonudaItemField::kolicina)]->field()->editor());
    };
    m_naziv = new TypeAheadField(np);
    m_naziv->setObjectName(QStringLiteral("nazivField"));

    // The item's number fields; Enter walks the chain.
    for (int i = 7; i >= 0; --i) {
        // The loop counts down because a field needs the editor of its successor: field 4 can
        // point to field 5 only once that one has been built. Enter then leads from quantity over
        // purchase price to discount, and in a second chain from margin over RUC, MPC and customer
        // discount to PDV.
        const auto f = PonudaItemField(i);
        NeuNumberFieldParams p;
        p.label = QString::fromUtf8(kItemLabels[i]);
        p.onChanged = [self, f](const QString &t) {
            if (self)
                self->m_state->editItemField(f, t);
        };
        // The discount and the PDV field have no successor, which keeps the two chains apart.
        const bool chainEnds = f == PonudaItemField::rabat || f == PonudaItemField::pdv;
        if (!chainEnds && f != PonudaItemField::marza)
            p.nextFocus = m_item[i + 1] ? m_item[i + 1]->field()->editor() : nullptr;
        // The margin field has a handler in place of a plain successor, as the margin is to be
        // checked before the focus moves on to RUC.
        if (f == PonudaItemField::marza)
            p.onEditingComplete = [self] {
                if (!self)
                    return;
                self->m_state->_checkMarginOnEnter();
                self->moveFocus(self->m_item[int(PonudaItemField::ruc)]->field()->editor());
            };
        // The params are kept because sync() changes the error and warning marks in them and hands
        // the whole set back to the field, label and callbacks included.
        m_itemParams[i] = p;
        m_item[i] = new NeuNumberField(p);
        m_item[i]->setObjectName(p.label);
    }
    m_netoPill = new FigurePill({{QStringLiteral("Neto cijena"), QString(), true}}, 160);

    NeuFieldParams op;
    op.label = QStringLiteral("Opis / specifikacija artikla (opcionalno)");
    op.limit = &tesmor::limits::offer::opis;
    op.maxLines = 4;
    op.textInputAction = TesmorInputAction::newline;
    op.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setOpis(t);
    };
    m_opis = new NeuField(op);
    NeuFieldParams nn;
    nn.label = QStringLiteral("Napomena dokumenta (opcionalno)");
    nn.limit = &tesmor::limits::offer::napomena;
    nn.maxLines = 3;
    nn.textInputAction = TesmorInputAction::newline;
    nn.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setNapomena(t);
    };
    m_napomena = new NeuField(nn);

    // sync() fills these rows by position, from 0 for the net price to 6 for the total RUC, while
    // itemFigure() finds them by label. Reordering a row here therefore means changing the numbers
    // there.
    m_itemPill = new FigurePill({{QStringLiteral("Neto"), {}, false},
                                 {QStringLiteral("VPC"), {}, true},
                                 {QStringLiteral("MPC (po kom)"), {}, true},
                                 {QStringLiteral("Iznos (bez PDV-a)"), {}, false},
                                 {QStringLiteral("Ukupno (s PDV-om)"), {}, true},
                                 {QStringLiteral("RUC / kom"), {}, false},
                                 {QStringLiteral("RUC ukupno"), {}, true}},
                                150);
    // Just a place for the add button, which syncButtons() makes and later replaces.
    m_addHost = new QWidget;
    new QVBoxLayout(m_addHost);
    m_addHost->layout()->setContentsMargins(0, 0, 0, 0);

    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(new ResponsiveBox({m_sifra, m_naziv}, {2, 4}, 860));
    // The net price stands with the three values that open the entry and gets twice their width.
    // Under 860 px the four form a grid of two by two.
    v->addWidget(new ResponsiveBox({m_item[0], m_item[1], m_item[2], m_netoPill}, {1, 1, 1, 2}, 860, 2));
    v->addWidget(m_opis);
    v->addWidget(divider());
    auto *settingsHead = new QHBoxLayout;
    settingsHead->addWidget(titleText(QStringLiteral("Postavke artikla"), this), 1);
    settingsHead->addWidget(new NeuIconAction(QStringLiteral("help_outline"), QStringLiteral("Pomoć"), [self] {
        if (self)
            tesmor::fireAndForget(
                showNeuInfoDialog(self, QStringLiteral("Postavke artikla"),
                                  QString::fromUtf8("Ovdje možeš fino podesiti parametre odabranog artikla:\n"
                                                    "- Marža i RUC (razlika u cijeni)\n- MPC (maloprodajna cijena)\n"
                                                    "- Kupčev rabat i PDV\nPromjene se odmah izračunavaju i "
                                                    "prikazuju u informativnim poljima ispod.\n"),
                                  NeuDialogType::info),
                "offer editor: help");
    }, 30));
    v->addLayout(settingsHead);
    v->addWidget(_buildMarginCalculatorPanel());
    v->addWidget(new ResponsiveBox({m_item[3], m_item[4], m_item[5], m_item[6], m_item[7]}, {1, 1, 1, 1, 1}, 980, 2));
    v->addWidget(m_itemPill);
    v->addWidget(m_napomena);
    v->addWidget(m_addHost);
    return sectionCard(QString::fromUtf8("Unos iz dobavljačevog dokumenta"),
                       QString::fromUtf8("Sekcija služi za unos artikala iz dobavljačevog dokumenta.\nMožeš "
                                         "pretraživati po šifri ili nazivu, a sustav automatski popunjava osnovne "
                                         "podatke (nabavna cijena, rabat, PDV, marža).\n"),
                       body);
}

QWidget *NovaPonudaScreen::_buildMarginCalculatorPanel()
{
    QPointer<NovaPonudaScreen> self(this);
    // The calculator's fields report to the state, which works out the multiplier; the fields and
    // the pill are refreshed in sync(). Here they get just their starting texts.
    for (int i = 0; i < 4; ++i) {
        const auto f = PonudaCalcField(i);
        NeuNumberFieldParams p;
        p.label = QString::fromUtf8(kCalcLabels[i]);
        p.onChanged = [self, f](const QString &t) {
            if (self)
                self->m_state->_onMarginCalculatorChanged(f, t);
        };
        m_calcParams[i] = p;
        m_calc[i] = new NeuNumberField(p);
        m_calc[i]->setObjectName(QStringLiteral("calc ") + p.label);
        m_state->calcText(f).showIn(m_calc[i]);
    }
    m_calcPill = new FigurePill({{QStringLiteral("Multiplikator"), {}, true}, {QStringLiteral("Predloženi MPC"), {}, true}}, 160);
    auto *apply = new NeuSoftButton({.label = QStringLiteral("Primijeni MPC"),
                                     .icon = QStringLiteral("calculate"),
                                     .depth = 3,
                                     .strokeBorder = true,
                                     .onPressed = [self] {
                                         if (self)
                                             self->m_state->_applyMarginCalculatorToCurrentItem();
                                     }});
    // Kept so that sync() can enable the button only while the state says that the result can be
    // applied.
    m_applyCalc = apply;
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("calculatorPanel"));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(14, 12, 14, 14);
    v->setSpacing(10);
    auto *title = new DsText(QStringLiteral("Kalkulator MPC"), 15, 700, [](const QWidget *w) { return TesmorTokens::accent(w); });
    v->addWidget(title);
    v->addWidget(new ResponsiveBox({m_calc[0], m_calc[1], m_calc[2], m_calc[3]}, {1, 1, 1, 1}, 760, 2));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_calcPill, 1);
    row->addWidget(apply, 0, Qt::AlignVCenter);
    v->addLayout(row);
    // A flat panel tinted with the accent.
    class Tinted : public QWidget
    {
    public:
        explicit Tinted(QWidget *child)
        {
            auto *l = new QVBoxLayout(this);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(child);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QColor a = TesmorTokens::accent(this);
            // The half-pixel inset puts the 1 px border onto whole pixels, where it is drawn sharp
            // and is not cut at the edge.
            p.setPen(QPen(TesmorTokens::tint(this, a, 70, 55), 1));
            p.setBrush(TesmorTokens::tint(this, a, 16, 12));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        }
    };
    // The wrapper is what is returned; the panel with the object name is its child.
    return new Tinted(panel);
}

QWidget *NovaPonudaScreen::ukupniPregledSection()
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // The order must match the values array in sync(), which writes the totals by position.
    const QStringList labels{QStringLiteral("Iznos bez PDV-a"), QStringLiteral("PDV"), QStringLiteral("Ukupno s PDV-om"),
                             QStringLiteral("Ukupna Razlika U Cijeni")};
    for (int i = 0; i < 4; ++i) {
        // _totalRow: a bold line shows its value larger, in its accent.
        const bool bold = i == 2;
        if (i == 2)
            v->addWidget(divider());
        auto *row = new QHBoxLayout;
        row->addWidget(new DsText(labels[i], bold ? 15 : 14, bold ? 700 : 500,
                                  [](const QWidget *w) { return TesmorTokens::text(w); }),
                       1);
        // The value starts empty and is kept in m_totals for sync() to fill. The colour is wrapped
        // in ColorFn on both sides, since two different lambdas have no common type for the
        // conditional operator.
        auto *value = new DsText(QString(), bold ? 16.5 : 14.5, bold ? 800 : 600,
                                 bold ? ColorFn([](const QWidget *w) { return TesmorTokens::iconBrandOrange(w); })
                                      : ColorFn([](const QWidget *w) { return TesmorTokens::text(w); }));
        value->setObjectName(labels[i]);
        row->addWidget(value);
        m_totals << value;
        v->addLayout(row);
    }
    // The place for the save button, which syncButtons() puts in.
    m_saveHost = new QWidget;
    new QVBoxLayout(m_saveHost);
    m_saveHost->layout()->setContentsMargins(0, 8, 0, 0);
    v->addWidget(m_saveHost);
    return sectionCard(QStringLiteral("UKUPNI PREGLED"),
                       QStringLiteral("Ovdje vidiš završni izračun:\n- Ukupan iznos bez PDV-a\n- PDV\n- Ukupno s "
                                      "PDV-om\n- Ukupna razlika u cijeni (RUC)\n\nOvaj pregled se automatski ažurira "
                                      "nakon svake promjene u tablici."),
                       body);
}

// ---------------------------------------------------------------------------
// Layout

void NovaPonudaScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    arrangeColumns();
}

void NovaPonudaScreen::arrangeColumns()
{
    // Chooses margins, content width and column count from the screen's width. At 1300 px there
    // are two columns, a side margin of 16 and a content width of 1300 - 32 - 14 = 1254. At 500 px
    // there is one column, a margin of 12 and a width of 500 - 24 - 14 = 462.
    const int available = width();
    const bool two = available >= 1200;
    const int side = available >= 520 ? 16 : 12;
    if (auto *pl = static_cast<QHBoxLayout *>(m_scroll->widget()->layout()))
        pl->setContentsMargins(side, 8, side, 24);
    m_content->setMaximumWidth(two ? 1400 : 980);
    // The minimum equals the free width up to the maximum, which makes the centred content fill
    // the page and not shrink to its hint. The inner max() keeps it from going negative on a tiny
    // window.
    m_content->setMinimumWidth(std::min(two ? 1400 : 980, std::max(0, available - 2 * side - 14)));
    // Margins and widths follow each resize, but the cards move only when the number of columns
    // changes. The m_arranged flag lets the first call through, whatever the starting value of
    // m_twoColumns.
    if (m_arranged && two == m_twoColumns)
        return;
    m_arranged = true;
    m_twoColumns = two;
    // A card is in one of the two columns at most; removing it from the other has no effect, so
    // there is no need to remember where it was.
    for (QWidget *c : m_cards) {
        m_left->removeWidget(c);
        m_right->removeWidget(c);
    }
    for (int i = 0; i < m_cards.size(); ++i)
        (two && i >= 3 ? m_right : m_left)->addWidget(m_cards[i]);
    m_left->addStretch(0);
    // A hidden host takes no part in the layout, so the left column gets the whole width when
    // there is just one.
    m_rightHost->setVisible(two);
}

// ---------------------------------------------------------------------------
// Mirroring the state

void NovaPonudaScreen::sync()
{
    // If a write below comes back through a callback and makes the state report a change again,
    // the nested call ends here. The running pass reads the state as it goes, so the two do not
    // overwrite each other in turns.
    if (m_syncing)
        return;
    m_syncing = true;
    const NovaPonudaScreenState &st = *m_state;
    // Header texts (a pick or a reset writes them; typing leaves them equal).
    if (m_kupac->text() != st.kupac())
        m_kupac->setText(st.kupac());
    if (m_kupac->field()->params().suffix)
        m_kupac->field()->params().suffix->setVisible(!tesmor::isBlank(st.kupac()));
    if (m_dobavljac->text() != st.dobavljac())
        m_dobavljac->setText(st.dobavljac());
    setIfChanged(m_veza, st.veza());
    setIfChanged(m_valjanost, st.valjanost());
    setIfChanged(m_napomena, st.napomena());
    setIfChanged(m_opis, st.opis());
    m_korisnik->setText(st.imePrezime().value_or(QStringLiteral("Nepoznati")));
    // The row is compared by the text it shows, prefix and date format included; both have to
    // match what the row itself writes, or the date would be set again on each pass.
    if (m_date->text() != QStringLiteral("Datum: ") + st.datum().date().toString(QStringLiteral("dd.MM.yyyy")))
        m_date->setDate(st.datum().date());

    // The item being entered.
    const PonudaStavka &c = st.currentItem();
    // The code and name come from the item being entered, so picking an article or starting the
    // next item changes both fields from here.
    if (m_sifra->text() != c.sifraController.text())
        m_sifra->setText(c.sifraController.text());
    if (m_naziv->text() != c.nazivController.text())
        m_naziv->setText(c.nazivController.text());
    // The calculator has one result for its four inputs, so without a result all four are marked
    // as wrong.
    const bool calcOk = st._marginCalcResult().has_value();
    // One pair per item field, error first and warning second, in the order of PonudaItemField.
    // Margin can show either mark, RUC just the error, and the other fields show none.
    const bool dots[8][2] = {{false, false},
                              {false, false},
                              {false, false},
                              {st.marzaErrorDot(), st.marzaWarningDot()},
                              {st.rucErrorDot(), false},
                              {false, false},
                              {false, false},
                              {false, false}};
    for (int i = 0; i < 8; ++i) {
        NeuNumberField *f = m_item[i];
        controllerText(c, PonudaItemField(i)).showIn(f);
        // Only a change of the marks touches the field's params.
        if (dots[i][0] != m_itemParams[i].error || dots[i][1] != m_itemParams[i].warning) {
            // The stored params are updated first and then set as a whole. They are also what the
            // next pass compares with, so changing the field alone would lose track of its marks.
            m_itemParams[i].error = dots[i][0];
            m_itemParams[i].warning = dots[i][1];
            f->setParams(m_itemParams[i]);
        }
    }
    for (int i = 0; i < 4; ++i) {
        NeuNumberField *f = m_calc[i];
        st.calcText(PonudaCalcField(i)).showIn(f);
        if (m_calcParams[i].error != !calcOk) {
            m_calcParams[i].error = !calcOk;
            f->setParams(m_calcParams[i]);
        }
    }
    // The discount is a percentage off the purchase price: 80 with a discount of 25 gives 80 * (1
    // - 0.25) = 60. The same figure is shown in both pills.
    m_netoPill->setValue(0, priceFormat(c.nabavna * (1 - c.rabat / 100)) + kEuro);
    m_itemPill->setValue(0, priceFormat(c.nabavna * (1 - c.rabat / 100)) + kEuro);
    m_itemPill->setValue(1, priceFormat(ponude::round2(c.vpcRaw())) + kEuro);
    m_itemPill->setValue(2, priceFormat(c.mpc()) + kEuro);
    m_itemPill->setValue(3, priceFormat(c.iznos()) + kEuro);
    m_itemPill->setValue(4, priceFormat(c.ukupno()) + kEuro);
    m_itemPill->setValue(5, priceFormat(c.ruc) + kEuro);
    m_itemPill->setValue(6, priceFormat(c.rucUkupno()) + kEuro);
    // Without a result both figures show "-". With one, the suggested price is the purchase price
    // times the multiplier: 10 with a multiplier of 1.5 gives 15.
    const auto result = st._marginCalcResult();
    m_calcPill->setValue(0, result ? tesmor::formatDecimalHr(result->multiplier, 4) : QStringLiteral("-"));
    m_calcPill->setValue(1, result ? priceFormat(c.nabavna * result->multiplier) + kEuro : QStringLiteral("-"));
    m_applyCalc->setEnabled(st.canApplyCalculator());

    // Totals.
    const double values[4] = {st.ukupnoBezPdv(), st.ukupnoPdv(), st.ukupnoSPdv(), st.ukupniRuc()};
    for (int i = 0; i < 4; ++i)
        m_totals[i]->setText(priceFormat(values[i]) + kEuro);

    // The table: shown with the first item, built anew after the last left.
    const bool any = !st.stavke().empty();
    // The table is made with the first item and gets the page's leave guard and the state by
    // reference. Its messages go through a weak pointer to the screen and show as errors.
    if (any && !m_table) {
        QPointer<NovaPonudaScreen> self(this);
        m_table = new NeuPonudaAnimatedTable(*m_form, *m_state, [self](const QString &message) {
            if (self)
                showNeuSnackBar(self, message, NeuSnackType::error, 3000);
        });
        m_tableCardBody->addWidget(m_table);
    } else if (!any && m_table) {
        // The next first item builds a fresh table (its re-pricing mode too).
        // A row's own delete button may be what brought us here.
        m_tableCardBody->removeWidget(m_table);
        m_table->hide();
        m_table->deleteLater();
        // Cleared at once, while the widget itself lives until the event loop deletes it. The next
        // pass must not use the old table, and a null pointer is what lets a new one be built.
        m_table = nullptr;
    } else if (m_table) {
        m_table->sync();
    }
    m_tableCard->setVisible(any);
    // Goes before the Tab order is set below, since it may have put new buttons on the page.
    syncButtons();
    // Buttons rebuilt and the table shown after the form was made join the
    // Tab order where they stand.
    orderTabsByLayout(this);
    // Each way through the method has to reach this line. An early return after the flag was set
    // would make all later calls end at the top and leave the page as it stood.
    m_syncing = false;
}

void NovaPonudaScreen::retire(QWidget *old, QWidget *successor)
{
    // The first button has no predecessor, so there is nothing to retire.
    if (!old)
        return;
    // The successor stands where the old one did, also for Tab.
    placeInTabOrderAfter(old, successor);
    // A hidden focus holder would hand the focus down the chain, into the
    // table's total editor, whose focus loss re-prices every item: the focus
    // stays here instead.
    if (old->hasFocus()) {
        // The successor may not accept the focus, for instance when it is disabled. The content
        // widget then takes it, so that it does not travel on to the next field.
        successor->setFocus(Qt::OtherFocusReason);
        if (!successor->hasFocus())
            m_content->setFocus(Qt::OtherFocusReason);
    }
    // The old button may be the one whose press brought us here.
    old->hide();
    old->deleteLater();
}

void NovaPonudaScreen::syncButtons()
{
    // Compares a short key for each button with the one it was built from, and makes a new button
    // only when they differ. The new one is in its layout before the old one is retired, because
    // retire() places it in the Tab order and may give it the focus.
    QPointer<NovaPonudaScreen> self(this);
    const NovaPonudaScreenState &st = *m_state;
    // The two buttons change look only when their label or state does.
    const QString addLabel = st.addButtonLabel();
    // Whether the button works is read from its label: only this exact text gets a callback, any
    // other is shown as a reason and does nothing when pressed. A new wording in the state has to
    // be repeated here.
    const bool addEnabled = addLabel == QLatin1String("Dodaj u tablicu");
    // The last character stands for the highlight, so the same label with and without it gives two
    // keys, "Dodaj u tablicu!" and "Dodaj u tablicu.", and the button is rebuilt when only the
    // highlight changes.
    const QString addKey = addLabel + (st.editorIspodMinimuma() ? u'!' : u'.');
    if (addKey != m_addKey) {
        m_addKey = addKey;
        NeuPrimaryButton *old = m_addButton;
        NeuPrimaryButton::Params p;
        p.label = addLabel;
        p.icon = QStringLiteral("add");
        p.highlight = st.editorIspodMinimuma();
        if (addEnabled)
            p.onPressed = [self] {
                if (self)
                    self->m_state->_dodajStavkuUTablicu();
            };
        m_addButton = new NeuPrimaryButton(p);
        m_addButton->setObjectName(QStringLiteral("addButton"));
        m_addHost->layout()->addWidget(m_addButton);
        retire(old, m_addButton);
    }
    const QString saveLabel = st.saveButtonLabel();
    const bool below = st.imaIspodMinimuma();
    const QString saveKey = saveLabel + (below ? u'!' : u'.');
    if (saveKey != m_saveKey) {
        m_saveKey = saveKey;
        NeuPrimaryButton *old = m_saveButton;
        NeuPrimaryButton::Params p;
        p.label = saveLabel;
        p.icon = QStringLiteral("picture_as_pdf");
        p.highlight = below;
        p.runningLabel = QStringLiteral("Spremanje…");
        // While an item is below the minimum the button is highlighted and has no callback, so a
        // press does not start a save.
        if (!below)
            p.onPressed = [self] {
                if (self)
                    tesmor::fireAndForget(self->m_state->_spremiPonudu(), "offer editor: save");
            };
        m_saveButton = new NeuPrimaryButton(p);
        m_saveButton->setObjectName(QStringLiteral("saveButton"));
        // The group belongs to the screen and not to the button, so a replacement joins the same
        // one as the button before it.
        m_saveButton->setWorkGroup(m_saveWork);
        m_saveHost->layout()->addWidget(m_saveButton);
        retire(old, m_saveButton);
    }
}

QStringList NovaPonudaScreen::totalTexts() const
{
    QStringList out;
    for (DsText *t : m_totals)
        out << t->text();
    return out;
}

QString NovaPonudaScreen::itemFigure(const QString &label) const
{
    // The net price has a pill of its own under "Neto cijena"; the shorter "Neto" is a row of the
    // other pill. A label found in neither gives an empty string.
    return label == QLatin1String("Neto cijena") ? m_netoPill->value(label) : m_itemPill->value(label);
}

QString NovaPonudaScreen::calcFigure(const QString &label) const { return m_calcPill->value(label); }

// ---------------------------------------------------------------------------
// What the state asks

void NovaPonudaScreen::pointAt(const QString &field)
{
    namespace form = ponuda_form;
    // Translates a field name from the state into the widget that stands for it. The casts give
    // the branches a common type. A name that is not listed passes null on, so a new field that
    // the state can name needs a line here.
    QWidget *w = field == form::kupac       ? static_cast<QWidget *>(m_kupac)
                 : field == form::dobavljac ? static_cast<QWidget *>(m_dobavljac)
                 : field == form::veza      ? static_cast<QWidget *>(m_veza)
                 : field == form::napomena  ? static_cast<QWidget *>(m_napomena)
                 : field == form::naziv     ? static_cast<QWidget *>(m_naziv)
                 : field == form::sifra     ? static_cast<QWidget *>(m_sifra)
                 : field == form::kolicina  ? static_cast<QWidget *>(itemField(PonudaItemField::kolicina))
                 : field == form::nabavna   ? static_cast<QWidget *>(itemField(PonudaItemField::nabavna))
                 : field == form::marza     ? static_cast<QWidget *>(itemField(PonudaItemField::marza))
                                            : nullptr;
    pointAtField(w);
}

void NovaPonudaScreen::showSnack(const QString &message, PonudaSnackKind kind, int durationMs,
                                 std::function<void()> closed)
{
    const NeuSnackType type = kind == PonudaSnackKind::error     ? NeuSnackType::error
                              : kind == PonudaSnackKind::warning ? NeuSnackType::warning
                              : kind == PonudaSnackKind::success ? NeuSnackType::success
                                                                 : NeuSnackType::info;
    // The callback is tied to the end of the message: it runs when the bar is destroyed, or
    // straight away if no bar was made, so a caller waiting for it is not left hanging. If the
    // screen goes first, the connection goes with it and the callback does not run.
    NeuSnackBar *bar = showNeuSnackBar(this, message, type, durationMs);
    if (!closed)
        return;
    if (!bar) {
        closed();
        return;
    }
    connect(bar, &QObject::destroyed, this, [closed] { closed(); });
}

void NovaPonudaScreen::itemInserted(int index)
{
    // The first row shows with the table at the next sync; later ones animate in.
    (void)index;
    // The next item starts where the last one did.
    moveFocus(m_sifra->field()->editor());
}

// The item comes as a shared pointer, so the row can still be drawn while it moves out, after the
// state has dropped it. Without a table there is nothing to animate.
void NovaPonudaScreen::itemRemoving(int index, std::shared_ptr<const PonudaStavka> item)
{
    if (m_table)
        m_table->removeRowAnimated(index, std::move(item), 350);
}

void NovaPonudaScreen::later(std::function<void()> f)
{
    // Runs the function after the current event has been handled. The timer is bound to the
    // screen, so it does not fire once the screen is gone.
    QPointer<NovaPonudaScreen> self(this);
    QTimer::singleShot(0, this, [self, f] {
        if (self)
            f();
    });
}

void NovaPonudaScreen::moveFocus(QWidget *to)
{
    // The move is put off until the handler that asked for it has finished, and the target is held
    // weakly because it may be deleted by then. With no target left, the focus is taken from
    // whichever child has it. The Tab reason makes a QLineEdit select its text, so typing replaces
    // the old value.
    QPointer<QWidget> target(to);
    QPointer<NovaPonudaScreen> self(this);
    later([self, target] {
        if (!self)
            return;
        if (target)
            target->setFocus(Qt::TabFocusReason);
        else if (QWidget *f = self->focusWidget())
            f->clearFocus();
    });
}

QCoro::Task<void> NovaPonudaScreen::pickDate()
{
    QPointer<NovaPonudaScreen> self(this);
    // Dates from 1 January 2020 to 1 January 2100 can be chosen.
    const QDateTime first(QDate(2020, 1, 1), QTime(0, 0));
    const QDateTime last(QDate(2100, 1, 1), QTime(0, 0));
    const std::optional<QDateTime> chosen = co_await showTesmorNeuDatePicker(this, first, m_state->datum(), last);
    // Closing the picker without a choice gives no value and leaves the offer's date as it was.
    if (!self || !chosen)
        co_return;
    m_state->setDatum(*chosen);
}

QCoro::Task<void> NovaPonudaScreen::_showAddPrimateljDialog()
{
    QPointer<NovaPonudaScreen> self(this);
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    // The order is that of the arguments of _savePrimatelj(), which gets the texts by index: 0 is
    // the name and 5 the e-mail.
    const QStringList labels{QStringLiteral("Naziv / ime *"), QStringLiteral("OIB"),     QStringLiteral("Adresa"),
                             QStringLiteral("Mjesto"),        QStringLiteral("Telefon"), QStringLiteral("Email")};
    QList<QPointer<NeuField>> fields;
    for (const QString &l : labels) {
        NeuFieldParams p;
        p.label = l;
        p.dense = true;
        auto *f = new NeuField(p);
        f->setObjectName(l);
        fields << f;
        v->addWidget(f);
    }
    // The save button needs a way to close the dialog, but the dialog's overlay exists only after
    // it is shown. The shared function starts out empty, is captured now and is filled in below.
    auto finish = std::make_shared<std::function<void(int)>>();
    // Set from the press until the save returns, so a second press in between does not create the
    // recipient twice.
    auto busy = std::make_shared<bool>(false);
    auto *cancel = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = [body = QPointer<QWidget>(body)] {
                                          leave_guard::dismissDialogOf(body, NeuModalOverlay::False);
                                      }});
    auto *save = new NeuPrimaryButton({.label = QStringLiteral("Spremi"), .onPressed = [self, fields, finish, busy] {
                                           if (!self || *busy)
                                               return;
                                           QStringList t;
                                           // A field that no longer exists counts as empty, so the
                                           // list keeps its six entries and the indexes below stay
                                           // valid.
                                           for (const auto &f : fields)
                                               t << (f ? f->text() : QString());
                                           *busy = true;
                                           // The coroutine takes what it needs as parameters,
                                           // which are kept in its frame. The lambda is a local
                                           // that ends with the press, so captures would not last
                                           // through the wait.
                                           auto run = [](QPointer<NovaPonudaScreen> s, QStringList t,
                                                         std::shared_ptr<std::function<void(int)>> fin,
                                                         std::shared_ptr<bool> b) -> QCoro::Task<void> {
                                               QPointer<NovaPonudaScreenState> st(s ? s->m_state : nullptr);
                                               if (!st)
                                                   co_return;
                                               const bool ok = co_await st->_savePrimatelj(t[0], t[1], t[2], t[3], t[4], t[5]);
                                               *b = false;
                                               // The dialog closes only after a successful save;
                                               // otherwise it stays open with its input and can be
                                               // tried again, as busy has been cleared.
                                               if (ok && *fin)
                                                   (*fin)(NeuModalOverlay::True);
                                           };
                                           tesmor::fireAndForget(run(self, t, finish, busy), "offer editor: new recipient");
                                       }});
    save->setObjectName(QStringLiteral("savePrimatelj"));
    NeuDialog::Params dp;
    dp.title = QStringLiteral("Dodaj novog primatelja");
    dp.icon = QStringLiteral("person_add");
    dp.body = body;
    dp.actions = {cancel, save};
    dp.closeResult = false;
    auto *dialog = new NeuDialog(dp);
    // Empty as it opens: anything typed is asked about before it goes.
    leave_guard::guardForm(body);
    // The task starts running when it is created, so the dialog is up when the next line asks for
    // the current one. Nothing may wait in between, or another dialog could be the current one by
    // then.
    auto task = showNeuDialogModal(this, dialog);
    QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
    *finish = [overlay](int r) {
        if (overlay)
            overlay->finish(r);
    };
    // Waiting for the task keeps this coroutine alive until the dialog has been closed.
    co_await std::move(task);
}
