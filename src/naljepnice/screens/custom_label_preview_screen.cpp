/*
 * Builds the screen on which a declaration is written, set up and previewed as sheets. Edits
 * travel in a circle: a field, slider or drop-down handler writes to the state object, the state
 * emits changed, and refresh() copies the state's values back into the widgets and the page list.
 * arrange() moves three lasting blocks between a one-column and a two-column layout, so their
 * contents survive a change of width. The state has to exist before the build methods run, and
 * these come before arrange() and refresh(), which use the widgets they make. Two coroutines open
 * the label type editor and a row's font dialog.
 */
#include "naljepnice/screens/custom_label_preview_screen.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/width_switch.h"
#include "naljepnice/screens/custom_label_type_screen.h"
#include "naljepnice/widgets/sheet_controls.h"
#include "naljepnice/widgets/sheet_maker_widget_ui.h"
#include "naljepnice/widgets/sheet_page_card.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace {

// Body width handed to the WidthSwitch as the border between the two layouts. At a body of exactly
// 1000 the settings panel takes 460, which leaves 540 for the divider and the sheets.
constexpr int kDeclarationsWideFrom = 1000;
constexpr int kPanelWidth = 460;

// Pairs of a shown name and the value the handler receives. The values are weights written as
// decimal text, because refresh() selects an entry by QString::number(weight): a weight of 600
// becomes "600" and shows "Naglašeno". The list is built on the first call and shared from then
// on, so the returned reference stays valid.
const naljepnice::DropEntries &weightEntries()
{
    static const naljepnice::DropEntries e{{QStringLiteral("Lagano"), QStringLiteral("300")},
                                           {QStringLiteral("Normalno"), QStringLiteral("400")},
                                           {QStringLiteral("Srednje"), QStringLiteral("500")},
                                           {QString::fromUtf8("Naglašeno"), QStringLiteral("600")}};
    return e;
}

// The values are the words alignValue() produces and stringToTextAlign() is given, so a changed
// word has to change in those places too.
const naljepnice::DropEntries &alignEntries()
{
    static const naljepnice::DropEntries e{{QString::fromUtf8("Početak"), QStringLiteral("start")},
                                           {QStringLiteral("Sredina"), QStringLiteral("center")},
                                           {QStringLiteral("Kraj"), QStringLiteral("end")}};
    return e;
}

// Turns a Qt alignment into the value of an alignEntries() entry. Only the left and right flags
// are tested, left first, so AlignHCenter, a purely vertical flag or no flag at all ends as
// "center".
QString alignValue(Qt::Alignment a)
{
    if (a & Qt::AlignLeft)
        return QStringLiteral("start");
    if (a & Qt::AlignRight)
        return QStringLiteral("end");
    return QStringLiteral("center");
}

// A caption (12, semibold) over a drop-down as wide as the column.
std::pair<QWidget *, NeuDropdown *> stackedDropdown(const QString &caption, const QString &icon)
{
    // The box is made without a parent, so the caller has to put it into a layout. The drop-down
    // is returned beside it because the caller still has to give it entries and a handler.
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(new DsText(caption, 12, 600, onSurface(210, 190)));
    auto *dropdown = new NeuDropdown(icon);
    dropdown->setMinimumWidth(120);
    v->addWidget(dropdown);
    return {box, dropdown};
}

} // namespace

// Puts the screen together in a fixed order: the state first, since the build methods read
// starting values and row keys from it, then the blocks, then the frame around them, and the
// state's own start last.
CustomLabelPreviewScreen::CustomLabelPreviewScreen(DeclarationMakerServices services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("CustomLabelPreviewScreen"));
    // Made before the state, which receives it as a plain pointer while this screen keeps the
    // ownership.
    m_ui = std::make_unique<SheetMakerWidgetUi>(this);
    m_state = new CustomLabelPreviewScreenState(services, m_ui.get(), this);

    // This callback serves only until the first refresh(), which replaces it with one that depends
    // on whether there are pages to print.
    m_printAction = new NeuIconAction(QStringLiteral("print"), QStringLiteral("Ispis deklaracija"), [this] {
        tesmor::fireAndForget(m_state->_captureAndPrintAll(), "declarations: print");
    });
    auto *types = new NeuIconAction(QStringLiteral("settings"), QStringLiteral("Tipovi naljepnica"), [this] {
        tesmor::fireAndForget(openTypeEditor(), "declarations: label types");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Izrada deklaracija");
    bar.icon = QStringLiteral("description");
    bar.actions = {m_printAction, types};

    buildSettings();
    buildPreview();
    m_body = new WidthSwitch(kDeclarationsWideFrom, [this](bool wide) { arrange(wide); });

    naljepnice::screenFrame(this, bar, m_body);

    // The narrow layout is the starting point; the WidthSwitch callback above calls for the other
    // one.
    arrange(false);
    // Connected before initState(), so that changes the state reports while starting already reach
    // the widgets. The refresh() in between fills the texts, the pill and the mode switch, which
    // the build methods left empty.
    connect(m_state, &SafeChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
    m_state->initState();
}

// dispose() has to run here in the body, while m_ui still exists: the members go after the body,
// and the state, a child of this widget, is deleted later still by the QWidget destructor. The
// definition also belongs in this file, because the header only forward-declares
// SheetMakerWidgetUi and unique_ptr needs the complete type to delete it.
CustomLabelPreviewScreen::~CustomLabelPreviewScreen()
{
    // Nothing is saved on closing.
    m_state->dispose();
}

QString CustomLabelPreviewScreen::rowName(const QString &rowKey)
{
    // The names contain letters outside ASCII and are plain char literals, hence the fromUtf8 at
    // the return.
    static const char *const names[] = {"Prvi red", "Drugi red", "Treći red", "Četvrti red",
                                        "Peti red", "Šesti red", "Sedmi red", "Osmi red"};
    // Compares the key with "row1" to "row8", counting from one while the array counts from zero:
    // "row3" matches at i = 2 and gives "Treći red". A key such as "row9" matches nothing and
    // comes back unchanged.
    for (int i = 0; i < 8; ++i)
        if (rowKey == QStringLiteral("row%1").arg(i + 1))
            return QString::fromUtf8(names[i]);
    return rowKey;
}

// QList::value gives a null pointer for an index outside the list, so a caller may ask for a row
// that does not exist and has to check the result.
QWidget *CustomLabelPreviewScreen::rowFontButton(int row) const { return m_rowFontButtons.value(row); }

const QList<SheetPageArea *> &CustomLabelPreviewScreen::pageAreas() const { return m_cardsWidget->areas(); }

// ---------------------------------------------------------------------------

void CustomLabelPreviewScreen::buildSettings()
{
    // Left without a parent on purpose of layout: arrange() puts the finished panel either
    // straight into a scroll area or above the preview in a shared one.
    m_settings = new QWidget;
    auto *v = new QVBoxLayout(m_settings);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);

    // Header card: title, refresh, the pill and the print button.
    auto *head = new QWidget;
    auto *hv = new QVBoxLayout(head);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new DsIcon(QStringLiteral("tune"), 20, accentColor()));
    titleRow->addWidget(new DsText(QStringLiteral("Postavke deklaracija"), 15, 700, onSurface(240, 230)), 1);
    NeuIconBox::Params refresh;
    refresh.icon = QStringLiteral("refresh");
    refresh.size = 34;
    refresh.iconSize = 18;
    refresh.tooltip = QString::fromUtf8("Osvježi preview");
    refresh.onTap = [this] { m_state->_markDirty(); };
    titleRow->addWidget(new NeuIconBox(refresh));
    hv->addLayout(titleRow);
    // Stays empty here; refresh() fills it with a new pill each time one of the five values
    // changes.
    m_pillHost = new QVBoxLayout;
    m_pillHost->setContentsMargins(0, 0, 0, 0);
    hv->addLayout(m_pillHost);
    NeuSoftButton::Params print;
    print.label = QStringLiteral("Ispis deklaracija");
    print.icon = QStringLiteral("print");
    print.depth = 3;
    // Has no press handler yet. refresh() gives it one, and takes it away again, together with the
    // app bar action.
    m_print = new NeuSoftButton(print);
    m_print->setObjectName(QStringLiteral("printDeclarations"));
    hv->addWidget(m_print, 0, Qt::AlignRight);
    v->addWidget(new NeuCard(head, NeuCard::Params{QMargins(12, 12, 12, 12), std::nullopt, 0, 16}));

    // Input mode.
    auto *modeInner = new QWidget;
    auto *mv = new QVBoxLayout(modeInner);
    mv->setContentsMargins(0, 0, 0, 0);
    m_modeText = new DsText(QString(), 12.5, 500, onSurface(200, 180));
    m_modeText->setMaxLines(0);
    mv->addWidget(m_modeText);
    auto *switchHost = new QWidget;
    // Holds the single mode button, which refresh() replaces when the input mode changes, because
    // its icon, tooltip and target mode all depend on the mode.
    m_modeHost = new QVBoxLayout(switchHost);
    m_modeHost->setContentsMargins(0, 0, 0, 0);
    v->addWidget(naljepnice::sectionCard(modeInner, QStringLiteral("swap_horiz"), QString::fromUtf8("Način unosa"), switchHost));

    // The block of text.
    auto *block = new QWidget;
    auto *bv = new QVBoxLayout(block);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(10);
    NeuFieldParams text;
    text.label = QStringLiteral("Tekst deklaracije");
    text.maxLines = 5;
    text.textInputAction = TesmorInputAction::newline;
    text.onChanged = [this](const QString &t) { m_state->setMultilineText(t); };
    m_multiline = new NeuField(text);
    bv->addWidget(m_multiline);
    auto *drops = new QHBoxLayout;
    drops->setSpacing(12);
    auto [weightBox, weight] = stackedDropdown(QStringLiteral("Font stil"), QStringLiteral("format_bold"));
    m_weight = weight;
    // An empty value is dropped, since toInt() would turn it into a weight of 0.
    m_weight->setHandler([this](const QString &value) {
        if (!value.isEmpty())
            m_state->setMultilineFontWeight(value.toInt());
    });
    auto [alignBox, align] = stackedDropdown(QStringLiteral("Poravnanje"), QStringLiteral("format_align_center"));
    m_align = align;
    m_align->setHandler([this](const QString &value) {
        if (!value.isEmpty())
            m_state->setMultilineAlignment(CustomLabelPreviewScreenState::stringToTextAlign(value));
    });
    drops->addWidget(weightBox, 1);
    drops->addWidget(alignBox, 1);
    bv->addLayout(drops);
    // Takes its starting value from the state, so the state has to be constructed by now.
    // refresh() later compares against shownValue() to keep the two equal.
    m_blockSize = new naljepnice::ValueSlider(QString(), QString::fromUtf8("Veličina fonta"), 4, 20,
                                              m_state->multilineFontSize(),
                                              [this](double size) { m_state->setMultilineFontSize(size); });
    m_blockSize->setValueSteps(0.5, 1.0);
    bv->addWidget(m_blockSize);
    // Kept as a member because refresh() shows either this card or the one with the rows, never
    // both.
    m_blockSection = naljepnice::sectionCard(block, QStringLiteral("subject"), QString::fromUtf8("Višeredni unos"));
    v->addWidget(m_blockSection);

    // The eight rows.
    auto *rows = new QWidget;
    auto *rv = new QVBoxLayout(rows);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(8);
    // One line for each key of the state. The field and the font button are appended in key order,
    // so position i in m_rowFields and m_rowFontButtons belongs to rowKeys()[i]; refresh() and
    // rowFontButton() rely on that.
    for (int i = 0; i < m_state->rowKeys().size(); ++i) {
        const QString key = m_state->rowKeys()[i];
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *caption = new DsText(QStringLiteral("Red %1").arg(i + 1), 12.5, 600, onSurface(210, 190));
        caption->setFixedWidth(68);
        line->addWidget(caption);
        NeuFieldParams fp;
        fp.label = QStringLiteral("Tekst...");
        fp.showLabel = false;
        fp.hint = QStringLiteral("Tekst...");
        fp.dense = true;
        // The key is captured by value, because the loop variable is gone long before the user
        // types.
        fp.onChanged = [this, key](const QString &t) { m_state->setRowText(key, t); };
        auto *field = new NeuField(fp);
        m_rowFields.push_back(field);
        line->addWidget(field, 1);
        NeuIconBox::Params font;
        font.icon = QStringLiteral("tune");
        font.size = 34;
        font.iconSize = 18;
        font.tooltip = QStringLiteral("Postavke fonta");
        // The dialog coroutine is started and left to run on its own, since a tap handler cannot
        // wait for it.
        font.onTap = [this, key] { tesmor::fireAndForget(openRowFontDialog(key), "declarations: row font"); };
        auto *fontButton = new NeuIconBox(font);
        m_rowFontButtons.push_back(fontButton);
        line->addWidget(fontButton);
        rv->addLayout(line);
    }
    m_rowsSection = naljepnice::sectionCard(rows, QStringLiteral("view_stream"), QStringLiteral("Unos po redovima"));
    v->addWidget(m_rowsSection);

    // Print settings.
    auto *printSettings = new QWidget;
    auto *pv = new QVBoxLayout(printSettings);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(10);
    auto repeat = naljepnice::captionedNumberField(QStringLiteral("Broj ponavljanja"), m_state->repeatText(), 118,
                                                   [this](const QString &t) { m_state->setRepeatText(t); });
    m_repeat = repeat.field;
    pv->addWidget(repeat.row);
    auto [gridBox, grid] = stackedDropdown(QString::fromUtf8("Prikaz rešetke"), QStringLiteral("grid_on"));
    m_grid = grid;
    // A name that stands for no grid option gives an empty optional, and the state keeps the
    // option it had.
    m_grid->setHandler([this](const QString &value) {
        if (const std::optional<GridOption> g = gridOptionFromName(value))
            m_state->setGridOption(*g);
    });
    pv->addWidget(gridBox);
    m_lineSpacing = new naljepnice::ValueSlider(QString(), QString::fromUtf8("Razmak između redova"), 0.1, 1.5,
                                                m_state->lineSpacing(), [this](double s) { m_state->setLineSpacing(s); });
    pv->addWidget(m_lineSpacing);
    m_offset = new naljepnice::ValueSlider(QString(), QStringLiteral("Vertikalni pomak"), -10, 10,
                                           m_state->verticalOffset(), [this](double o) { m_state->setVerticalOffset(o); });
    pv->addWidget(m_offset);
    auto skip = naljepnice::captionedNumberField(QString::fromUtf8("Preskočene naljepnice"), m_state->skipText(), 118,
                                                 [this](const QString &t) { m_state->setSkipText(t); });
    m_skip = skip.field;
    pv->addWidget(skip.row);
    m_countNote = naljepnice::countNote();
    pv->addWidget(m_countNote);
    m_remaining = new DsText(QString(), 13, 600, onSurface(225, 215));
    pv->addWidget(m_remaining);
    auto [typeBox, type] = stackedDropdown(QStringLiteral("Tip naljepnice"), QStringLiteral("sell"));
    m_type = type;
    // The value is a position in allLabelTypes() written as text. The list is fetched anew at the
    // moment of choice, so the position is checked against its present length: with five types "4"
    // is accepted and "5" ignored. An empty value fails the conversion and is ignored as well,
    // which is why ok is tested along with the range.
    m_type->setHandler([this](const QString &value) {
        bool ok = false;
        const int index = value.toInt(&ok);
        const QList<CustomLabelType> all = m_state->allLabelTypes();
        if (ok && index >= 0 && index < all.size())
            m_state->selectLabelType(all[index]);
    });
    pv->addWidget(typeBox);
    v->addWidget(naljepnice::sectionCard(printSettings, QStringLiteral("print"), QStringLiteral("Postavke ispisa")));
    v->addStretch(1);
}

// Makes the two preview blocks, the header card and the list of sheets, as separate widgets
// without a parent. They stay apart because in the wide layout the header remains in place while
// only the sheets scroll.
void CustomLabelPreviewScreen::buildPreview()
{
    auto *head = new QWidget;
    auto *h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new DsIcon(QStringLiteral("picture_as_pdf"), 20, accentColor()));
    m_previewTitle = new DsText(QString(), 14, 600, onSurface(235, 225));
    h->addWidget(m_previewTitle, 1);
    NeuIconBox::Params refresh;
    refresh.icon = QStringLiteral("refresh");
    refresh.size = 34;
    refresh.iconSize = 18;
    refresh.tooltip = QString::fromUtf8("Osvježi preview");
    refresh.onTap = [this] { m_state->_markDirty(); };
    h->addWidget(new NeuIconBox(refresh));
    // Said where the sheets are looked at: the declaration does not fit its
    // label as set, and how it was made to.
    auto *headBox = new QWidget;
    auto *hv = new QVBoxLayout(headBox);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(6);
    hv->addWidget(head);
    m_fitNote = new DsText(QString(), 12.5, 600, errorColor());
    m_fitNote->setMaxLines(0);
    // Hidden until refresh() has a note to show, so that an empty line takes no room in the card.
    m_fitNote->hide();
    hv->addWidget(m_fitNote);
    m_previewHeader = new NeuCard(headBox, NeuCard::Params{QMargins(12, 10, 12, 10), std::nullopt, 0, 18});
    m_cardsWidget = new SheetPageList;
}

// Rebuilds the body around the same three blocks. They are first taken out of their old holders,
// then the holders are deleted, and only then is the new layout filled. Deleting first would
// destroy the blocks with their parents, along with whatever the member pointers refer to.
void CustomLabelPreviewScreen::arrange(bool wide)
{
    m_wide = wide;
    for (QWidget *w : std::initializer_list<QWidget *>{m_settings, m_previewHeader, m_cardsWidget}) {
        // A widget inside a QScrollArea is a child of the viewport, and the viewport a child of
        // the area, hence the two steps up. This matches the settings and the sheets in the wide
        // layout; in the narrow one the blocks sit in plain holders and the test fails.
        // takeWidget() makes the area give up its ownership before the block is detached.
        if (auto *scroll = qobject_cast<QScrollArea *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
            scroll && scroll->widget() == w)
            scroll->takeWidget();
        w->setParent(nullptr);
    }
    // A QWidget accepts one layout at a time, so the old one has to go before the new QHBoxLayout
    // is set on the same body.
    delete m_body->layout();
    // Removes what is left of the previous arrangement: scroll areas, divider and plain holders.
    // On the first call there may be nothing to delete.
    qDeleteAll(m_body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *h = new QHBoxLayout(m_body);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    if (wide) {
        // The settings scroll on their own here, in a column of fixed width, and the sheets take
        // all the remaining width.
        auto *left = naljepnice::transparentScroll(m_settings);
        left->setFixedWidth(kPanelWidth);
        h->addWidget(left);
        h->addWidget(naljepnice::verticalDivider());
        auto *right = new QWidget;
        auto *rv = new QVBoxLayout(right);
        rv->setContentsMargins(16, 16, 16, 0);
        rv->setSpacing(10);
        rv->addWidget(m_previewHeader);
        auto *cardsScroll = naljepnice::transparentScroll(m_cardsWidget);
        rv->addWidget(cardsScroll, 1);
        h->addWidget(right, 1);
    } else {
        // Settings and preview share one scroll area in this layout, so the preview header scrolls
        // away with the rest.
        auto *content = new QWidget;
        auto *cv = new QVBoxLayout(content);
        cv->setContentsMargins(0, 0, 0, 16);
        cv->setSpacing(12);
        cv->addWidget(m_settings);
        auto *previewBox = new QWidget;
        auto *pv = new QVBoxLayout(previewBox);
        pv->setContentsMargins(16, 0, 16, 0);
        pv->setSpacing(10);
        pv->addWidget(m_previewHeader);
        pv->addWidget(m_cardsWidget);
        cv->addWidget(previewBox);
        cv->addStretch(1);
        h->addWidget(naljepnice::transparentScroll(content), 1);
    }
    // setParent(nullptr) hides a widget, and it stays hidden under its new parent until shown.
    // This comes after the blocks are placed, because a parentless widget would appear as a window
    // of its own.
    for (QWidget *w : std::initializer_list<QWidget *>{m_settings, m_previewHeader, m_cardsWidget})
        w->show();
}

// ---------------------------------------------------------------------------

void CustomLabelPreviewScreen::refresh()
{
    CustomLabelPreviewScreenState &s = *m_state;
    // Comes first because the page count read below, and everything that hangs on it, is taken
    // from the pages this call brings up to date.
    s._ensurePages();
    const int pages = int(s.pages().size());
    const int perPage = s._calculateLabelsPerPage();
    const QString remaining = naljepnice::countFigure(s._calculateRemainingLabels());
    // A refused count's own figure is not shown either, beside its field's refusal.
    const naljepnice::RefusedCount refused = s.refusedCount();
    // The optional is emptied only for the count that was refused. If the skip count is refused,
    // its figure is passed as nullopt while the repeat count still appears with its number, and
    // the other way round.
    const QString skipped =
        naljepnice::countFigure(refused == naljepnice::RefusedCount::skip ? std::nullopt : std::optional(s.skipCount()));
    const QString repeats = naljepnice::countFigure(refused == naljepnice::RefusedCount::labels
                                                        ? std::nullopt
                                                        : std::optional(s.repeatCount()));

    const QStringList pill{tesmor::formatIntHr(pages), tesmor::formatIntHr(perPage), skipped, remaining, repeats};
    // The pill is replaced only when one of its five texts differs, so typing in the declaration
    // does not rebuild it as long as the figures stay the same. The order of the list is the order
    // of the rows below and of pillValues().
    if (pill != m_pillValues) {
        m_pillValues = pill;
        clearLayout(m_pillHost);
        NeuInfoPill::Params p;
        p.icon = QStringLiteral("picture_as_pdf");
        p.rows = {InfoRow{QStringLiteral("Stranice"), pill[0], true}, InfoRow{QStringLiteral("Po stranici"), pill[1], true},
                  InfoRow{QString::fromUtf8("Preskočeno"), pill[2], false}, InfoRow{QStringLiteral("Preostalo"), pill[3], true},
                  InfoRow{QStringLiteral("Ponavljanje"), pill[4], false}};
        m_pill = new NeuInfoPill(p);
        m_pillHost->addWidget(m_pill);
    }
    // Stays an empty function when there are no pages. Both print controls receive the same one,
    // so they change together.
    std::function<void()> print;
    if (pages > 0)
        print = [this] { tesmor::fireAndForget(m_state->_captureAndPrintAll(), "declarations: print"); };
    m_print->setOnPressed(print);
    m_printAction->setOnTap(print);

    const bool rows = s.inputMode() == LabelInputMode::multipleRows;
    // m_shownMode starts at -1, which equals neither 0 nor 1, so the first refresh always enters
    // this block and sets the button, the text and the visible card. After that it is entered only
    // when the mode has changed.
    if (m_shownMode != int(rows)) {
        m_shownMode = int(rows);
        clearLayout(m_modeHost);
        NeuIconBox::Params p;
        // Icon and tooltip describe the mode a tap leads to, while the text beside them describes
        // the present one.
        p.icon = rows ? QStringLiteral("subject") : QStringLiteral("view_list");
        p.size = 34;
        p.iconSize = 18;
        p.tooltip = rows ? QString::fromUtf8("Prebaci na višeredni unos") : QStringLiteral("Prebaci na unos po redovima");
        // rows is captured as it was when the button was made. That remains correct because a
        // change of mode replaces the button.
        p.onTap = [this, rows] {
            m_state->setInputMode(rows ? LabelInputMode::multiline : LabelInputMode::multipleRows);
        };
        m_modeSwitch = new NeuIconBox(p);
        m_modeHost->addWidget(m_modeSwitch);
        m_modeText->setText(rows ? QStringLiteral("Unos po redovima (svaki red ima font postavke)")
                                 : QString::fromUtf8("Višeredni unos (jedna deklaracija kao blok)"));
        m_blockSection->setVisible(!rows);
        m_rowsSection->setVisible(rows);
    }

    // Written only when the texts differ. An edit that came from this field has already stored the
    // same text in the state, so the field is left alone while the user types.
    if (m_multiline->text() != s.multilineText())
        m_multiline->setText(s.multilineText());
    for (int i = 0; i < m_rowFields.size(); ++i) {
        const QString text = s.rowText(s.rowKeys()[i]);
        if (m_rowFields[i]->text() != text)
            m_rowFields[i]->setText(text);
    }
    m_weight->setEntries(weightEntries(), QString::number(s.multilineFontWeight()), QStringLiteral("format_bold"));
    m_align->setEntries(alignEntries(), alignValue(s.multilineAlignment()), QStringLiteral("format_align_center"));
    // The sliders follow the same rule as the text fields: a value they have just reported is not
    // set on them again.
    if (m_blockSize->shownValue() != s.multilineFontSize())
        m_blockSize->setValue(s.multilineFontSize());
    s.repeatText().showIn(m_repeat);
    s.skipText().showIn(m_skip);
    naljepnice::showCountNote(m_countNote, s.countProblem());
    m_grid->setEntries(naljepnice::gridEntries(), gridOptionName(s.gridOption()), QStringLiteral("grid_on"));
    if (m_lineSpacing->shownValue() != s.lineSpacing())
        m_lineSpacing->setValue(s.lineSpacing());
    if (m_offset->shownValue() != s.verticalOffset())
        m_offset->setValue(s.verticalOffset());
    m_remaining->setText(QStringLiteral("Preostale naljepnice: ") + remaining);
    // No choice shown while no entry equals the selected type.
    const QList<CustomLabelType> all = s.allLabelTypes();
    // The selected type is found by equality, not by a stored position, because the list can
    // change after a visit to the type editor. If it stands third, chosen is 2 and the entry with
    // value "2" is selected; if it is absent, indexOf gives -1 and an empty value is passed.
    const qsizetype chosen = s.selectedLabelType() ? all.indexOf(*s.selectedLabelType()) : -1;
    m_type->setEntries(naljepnice::labelTypeEntries(all), chosen >= 0 ? QString::number(chosen) : QString(),
                       QStringLiteral("sell"));
    m_previewTitle->setText(QStringLiteral("Preview (%1 str.)").arg(tesmor::formatIntHr(pages)));
    // The note is asked for only when there is a sheet it could refer to; otherwise the line is
    // emptied and hidden.
    const QString note = pages > 0 ? s.textFitNote() : QString();
    m_fitNote->setText(note);
    m_fitNote->setVisible(!note.isEmpty());
    // The page keys tell the list which sheets to have, and the function supplies the painter for
    // a given page from the state.
    m_cardsWidget->sync(s.pageKeys(), [&s](int page) { return SheetPageArea::Painter(s._previewPageCard(page)); });
}

// ---------------------------------------------------------------------------

QCoro::Task<void> CustomLabelPreviewScreen::openTypeEditor()
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    // This screen can be destroyed during either wait, and the coroutine would then resume with a
    // dangling this. The pointer is therefore tested after each co_await, before a member is
    // touched.
    QPointer<CustomLabelPreviewScreen> self(this);
    QCoro::Task<void> showing = stack->pushUntilGone(new CustomLabelTypeScreen(m_services.prefs, m_services.logger));
    co_await std::move(showing);
    if (!self)
        co_return;
    QCoro::Task<void> loading = m_state->_loadCustomLabelTypes();
    co_await std::move(loading);
    if (self)
        m_state->_markDirty();
}

// Edits take effect at once: each handler writes to the state while the dialog is open, so both
// buttons merely close it. The key is taken by value because the coroutine goes on after its
// caller has returned, and a reference could then point to nothing.
QCoro::Task<void> CustomLabelPreviewScreen::openRowFontDialog(QString rowKey)
{
    // The handlers live in the dialog and hold this guarded pointer instead of this, so a late
    // change after the state is gone does nothing.
    QPointer<CustomLabelPreviewScreenState> st(m_state);
    // The buttons must exist before the dialog, but closing needs the overlay, which exists only
    // once the dialog is shown. The shared function bridges this: the buttons capture it empty,
    // and it is filled after the dialog has opened.
    auto finish = std::make_shared<std::function<void(int)>>();
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    // A row without an entry of its own starts at size 8, weight 400 and centred, the fallbacks
    // given to value() here and below. The lower end is 6, against 4 for the block of text.
    auto *size = new naljepnice::ValueSlider(QString(), QString::fromUtf8("Veličina fonta"), 6, 20,
                                             m_state->fontSizePerRow().value(rowKey, 8), [st, rowKey](double value) {
                                                 if (st)
                                                     st->setRowFontSize(rowKey, value);
                                             });
    size->setObjectName(QStringLiteral("rowFontSize"));
    size->setValueSteps(0.5, 1.0);
    v->addWidget(size);
    auto [weightBox, weight] = stackedDropdown(QStringLiteral("Stil fonta"), QStringLiteral("format_bold"));
    weight->setEntries(weightEntries(), QString::number(m_state->fontWeightPerRow().value(rowKey, 400)),
                       QStringLiteral("format_bold"));
    weight->setHandler([st, rowKey](const QString &value) {
        if (st && !value.isEmpty())
            st->setRowFontWeight(rowKey, value.toInt());
    });
    weight->setObjectName(QStringLiteral("rowFontWeight"));
    v->addWidget(weightBox);
    auto [alignBox, align] = stackedDropdown(QStringLiteral("Poravnanje"), QStringLiteral("format_align_center"));
    align->setEntries(alignEntries(),
                      alignValue(m_state->horizontalAlignmentPerRow().value(rowKey, Qt::AlignHCenter)),
                      QStringLiteral("format_align_center"));
    align->setHandler([st, rowKey](const QString &value) {
        if (st && !value.isEmpty())
            st->setRowAlignment(rowKey, CustomLabelPreviewScreenState::stringToTextAlign(value));
    });
    align->setObjectName(QStringLiteral("rowFontAlign"));
    v->addWidget(alignBox);

    auto close = [finish] {
        if (*finish)
            (*finish)(NeuModalOverlay::False);
    };
    NeuSoftButton::Params closeParams;
    closeParams.label = QStringLiteral("Zatvori");
    closeParams.onPressed = close;
    auto *closeButton = new NeuSoftButton(closeParams);
    closeButton->setObjectName(QStringLiteral("closeRowFont"));
    NeuPrimaryButton::Params okParams;
    okParams.label = QStringLiteral("U redu");
    okParams.onPressed = close;
    auto *ok = new NeuPrimaryButton(okParams);
    ok->setObjectName(QStringLiteral("okRowFont"));
    NeuDialog::Params dp;
    dp.title = QStringLiteral("Postavke: ") + rowName(rowKey);
    dp.icon = QStringLiteral("tune");
    dp.body = body;
    dp.actions = {closeButton, ok};
    dp.closeResult = false;
    auto *dialog = new NeuDialog(dp);
    QCoro::Task<std::optional<bool>> shown = showNeuDialogModal(this, dialog);
    // Read straight after the call that shows the dialog and before waiting for it, so that the
    // overlay found is the one just opened. After the wait it would be too late to connect the
    // buttons.
    QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
    *finish = [overlay](int r) {
        if (overlay)
            overlay->finish(r);
    };
    co_await std::move(shown); // nothing is reverted and nothing saved
}
