/*
 * Shows the built-in and the custom label types, with a form for adding a custom one and a button
 * for deleting each. The state object holds the types and does the adding and deleting; when it
 * emits changed, refresh() builds the pill and the whole list anew. arrange() places the same
 * three cards in one column or two, depending on the width. The form fields are addressed by
 * position, so their order has to agree between the constructor, which makes them, and add(),
 * which reads them.
 */
#include "naljepnice/screens/custom_label_type_screen.h"
#include "app/widgets/focus_in_view.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/leave_guard.h"
#include "utils/text_utils.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/width_switch.h"
#include "naljepnice/vm/custom_label_types_state.h"
#include "naljepnice/widgets/sheet_controls.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One type of the list: its icon, name and sizes, and at the end the delete
// button of a custom type or a lock.
QWidget *labelRowTile(const CustomLabelType &type, QWidget *deleteButton)
{
    auto *inner = new QWidget;
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    NeuIconBox::Params box;
    // A null deleteButton is what marks a built-in type: it gets the lock here and again at the
    // end of the row.
    box.icon = deleteButton ? QStringLiteral("sticky_note_2") : QStringLiteral("lock");
    box.size = 36;
    box.iconSize = 18;
    box.corner = 12;
    box.tinted = true;
    h->addWidget(new NeuIconBox(box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new DsText(type.name(), 13.6, 600, onSurface(240, 230));
    name->setMinimumWidth(40);
    texts->addWidget(name);
    auto *sizes = new DsText(CustomLabelTypesState::sizeLine(type), 12.2, 600, onSurface(175, 150));
    sizes->setMaxLines(0);
    sizes->setMinimumWidth(40);
    texts->addWidget(sizes);
    h->addLayout(texts, 1);
    if (deleteButton)
        h->addWidget(deleteButton);
    else
        h->addWidget(new DsIcon(QStringLiteral("lock"), 20, onSurface(140, 120)));
    return new NeuCard(inner, NeuCard::Params{QMargins(12, 10, 12, 10), std::nullopt, 0, 16});
}

} // namespace

// Creates the state, the form and the three cards, connects them, and finally registers the
// question asked on leaving. The cards are made before refresh() and arrange(), which fill and
// place them.
CustomLabelTypeScreen::CustomLabelTypeScreen(Preferences &prefs, UserActivityLogger &logger, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomLabelTypeScreen"));
    QPointer<QWidget> self(this);
    m_state = new CustomLabelTypesState(
        prefs, logger,
        [self](const QString &message, bool error) {
            if (self)
                showNeuSnackBar(self, message, error ? NeuSnackType::error : NeuSnackType::info);
        },
        this);

    TesmorNeuAppBar::Params bar;
    bar.title = QString::fromUtf8("Prilagođene naljepnice");
    bar.icon = QStringLiteral("sticky_note_2");
    bar.showBack = true;
    bar.onBack = [this] {
        // Inside a PageStack the page is popped; a screen shown without one has nothing to return
        // to and closes as a window.
        if (auto *stack = PageStack::of(this))
            tesmor::fireAndForget(stack->pop(), "label types: back");
        else
            close();
    };

    // ---- header card
    auto *headerInner = new QWidget;
    auto *hv = new QVBoxLayout(headerInner);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new DsIcon(QStringLiteral("sticky_note_2"), 20, accentColor()));
    titleRow->addWidget(new DsText(QStringLiteral("Tipovi naljepnica"), 14.5, 600, onSurface(240, 230)), 1);
    hv->addLayout(titleRow);
    m_pillHost = new QVBoxLayout;
    m_pillHost->setContentsMargins(0, 0, 0, 0);
    hv->addLayout(m_pillHost);
    m_header = new NeuCard(headerInner, NeuCard::Params{QMargins(12, 12, 12, 12), std::nullopt, 0, 14});

    // ---- add form
    auto *form = new QWidget;
    auto *fv = new QVBoxLayout(form);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(10);
    const QStringList labels{QStringLiteral("Naziv naljepnice"), QString::fromUtf8("Širina (mm)"),
                             QStringLiteral("Visina (mm)"), QStringLiteral("Horizontalni rub (mm)"),
                             QStringLiteral("Vertikalni rub (mm)")};
    // Position 0 is the name, with a text keyboard and the length limit for type names; positions
    // 1 to 4 are the measures, with a decimal keyboard. The order of labels becomes the order of
    // m_fields.
    for (int i = 0; i < labels.size(); ++i) {
        NeuFieldParams fp;
        fp.label = labels[i];
        fp.icon = i == 0 ? QStringLiteral("label") : QString();
        fp.keyboard = i == 0 ? TesmorKeyboard::text : TesmorKeyboard::decimal;
        if (i == 0)
            fp.limit = &tesmor::limits::labels::typeName;
        fp.textInputAction = i == labels.size() - 1 ? TesmorInputAction::done : TesmorInputAction::next;
        m_fields.push_back(new NeuField(fp));
    }
    // A second pass, because a field can point to the next one's editor only after that field
    // exists. The parameters are read, changed and set again, so the label, keyboard and limit
    // from the first pass are kept. With five fields the loop links 0 to 1 up to 3 to 4 and leaves
    // out the last.
    for (int i = 0; i + 1 < m_fields.size(); ++i) {
        NeuFieldParams fp = m_fields[i]->params();
        fp.nextFocus = m_fields[i + 1]->editor();
        m_fields[i]->setParams(fp);
    }
    NeuFieldParams last = m_fields.last()->params();
    // Submitting the last field does the same as the save button.
    last.onSubmitted = [this](const QString &) { add(); };
    m_fields.last()->setParams(last);
    fv->addWidget(m_fields[0]);
    auto pair = [fv](QWidget *a, QWidget *b) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(a, 1);
        row->addWidget(b, 1);
        fv->addLayout(row);
    };
    pair(m_fields[1], m_fields[2]);
    pair(m_fields[3], m_fields[4]);
    fv->addSpacing(4);
    NeuPrimaryButton::Params save;
    save.label = QStringLiteral("Spremi naljepnicu");
    save.onPressed = [this] { add(); };
    save.icon = QStringLiteral("save");
    m_save = new NeuPrimaryButton(save);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(m_save);
    fv->addLayout(saveRow);
    NeuIconBox::Params clear;
    clear.icon = QStringLiteral("cleaning_services");
    clear.size = 34;
    clear.iconSize = 18;
    clear.tooltip = QString::fromUtf8("Očisti");
    clear.onTap = [this] { clearFields(); };
    m_clear = new NeuIconBox(clear);
    m_addSection = naljepnice::sectionCard(form, QStringLiteral("add"), QStringLiteral("Dodaj novu naljepnicu"), m_clear);

    // ---- list
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    m_listSection = naljepnice::sectionCard(list, QStringLiteral("list"), QStringLiteral("Sve naljepnice"));

    // From a width of 980 the list stands beside the form instead of under it.
    m_columns = new WidthSwitch(980, [this](bool wide) { arrange(wide); });

    naljepnice::screenFrame(this, bar, m_columns);

    // Connected before initState(), so that a change reported during the start is not missed. The
    // explicit refresh() fills the list even if none was reported.
    connect(m_state, &SafeChangeNotifier::changed, this, [this] { refresh(); });
    m_state->initState();
    refresh();
    arrange(false);
    // A type typed and not yet saved is asked about before the page goes.
    QPointer<CustomLabelTypeScreen> page(this);
    leave_guard::guardPage(this, {.hasUnsavedWork =
                                      [page] {
                                          if (!page)
                                              return false;
                                          // One field that is not blank is enough to count as
                                          // unsaved work. After clearFields() all are empty, so a
                                          // saved or cleared form lets the page go without a
                                          // question.
                                          for (const NeuField *f : page->m_fields)
                                              if (!tesmor::isBlank(f->text()))
                                                  return true;
                                          return false;
                                      },
                                  .message = [] { return QStringLiteral("Nova naljepnica nije spremljena."); },
                                  .save = {}});
}

bool CustomLabelTypeScreen::twoColumns() const { return m_columns->wide(); }

QWidget *CustomLabelTypeScreen::body() const { return m_columns; }

// The index counts custom types only, in the order of the last refresh(). Any other index gives
// null, and so does a button that has since been deleted, because the list holds guarded pointers.
QWidget *CustomLabelTypeScreen::deleteButton(int index) const
{
    return index >= 0 && index < m_deleteButtons.size() ? m_deleteButtons[index].data() : nullptr;
}

void CustomLabelTypeScreen::arrange(bool wide)
{
    // The three blocks move between the layouts; only their old holders go.
    for (QWidget *w : {m_header, m_addSection, m_listSection})
        w->setParent(nullptr);
    // The old layout has to go first, as a widget accepts only one; the columns and the divider it
    // arranged are children of m_columns and are deleted next.
    delete m_columns->layout();
    qDeleteAll(m_columns->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // Stacks the given cards in a scroll area of their own. The stretch at the end keeps them at
    // the top when the column is taller than its contents.
    auto column = [](const QList<QWidget *> &blocks) {
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(12);
        for (QWidget *b : blocks)
            v->addWidget(b);
        v->addStretch(1);
        return naljepnice::transparentScroll(content);
    };
    auto *h = new QHBoxLayout(m_columns);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    if (wide) {
        // Equal stretch factors give both columns the same share of the width, and each scrolls
        // separately.
        h->addWidget(column({m_header, m_addSection}), 1);
        h->addWidget(naljepnice::verticalDivider());
        h->addWidget(column({m_listSection}), 1);
    } else {
        h->addWidget(column({m_header, m_addSection, m_listSection}), 1);
    }
}

void CustomLabelTypeScreen::refresh()
{
    const bool busy = m_state->busy();
    clearLayout(m_pillHost);
    NeuInfoPill::Params pill;
    pill.icon = QStringLiteral("list");
    pill.rows = {InfoRow{QStringLiteral("Default"), tesmor::formatIntHr(CustomLabelTypesState::builtInLabelTypes().size()), true},
                 InfoRow{QStringLiteral("Custom"), tesmor::formatIntHr(m_state->customLabelTypes().size()), true}};
    m_pillHost->addWidget(new NeuInfoPill(pill));

    // While the state is busy the button gets an empty function, so a second add cannot be started
    // from it. The delete buttons below are left without a handler for the same reason.
    m_save->setOnPressed(busy ? std::function<void()>() : std::function<void()>([this] { add(); }));

    clearLayout(m_rows);
    // Cleared together with the rows that held the buttons, so the positions start again from zero
    // and match the custom types.
    m_deleteButtons.clear();
    for (const CustomLabelType &t : CustomLabelTypesState::builtInLabelTypes())
        m_rows->addWidget(labelRowTile(t, nullptr));
    const QList<CustomLabelType> custom = m_state->customLabelTypes();
    for (int i = 0; i < custom.size(); ++i) {
        NeuIconBox::Params del;
        del.icon = QStringLiteral("delete");
        del.size = 34;
        del.iconSize = 18;
        del.tooltip = QString::fromUtf8("Obriši");
        const CustomLabelType shown = custom[i];
        if (!busy)
            del.onTap = [this, i, shown] {
                tesmor::fireAndForget(m_state->_deleteLabel(i, shown), "label types: delete");
            };
        auto *button = new NeuIconBox(del);
        m_deleteButtons.push_back(button);
        m_rows->addWidget(labelRowTile(shown, button));
    }
}

// Reads the form, points at the field that would be refused, and then calls the state in either
// case, since it is the state that tells the user about a refusal.
void CustomLabelTypeScreen::add()
{
    const LabelTypeFields input{m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text(), m_fields[3]->text(),
                                m_fields[4]->text()};
    // The field a refusal names is where the user goes on (the state says it).
    static const QStringList kOrder{QStringLiteral("name"), QStringLiteral("width"), QStringLiteral("height"),
                                    QStringLiteral("horizontalMargin"), QStringLiteral("verticalMargin")};
    if (const tesmor::FieldRefusal refused = CustomLabelTypesState::fieldRefusal(input); !refused.field.isEmpty())
        pointAtField(m_fields.value(kOrder.indexOf(refused.field)));
    // The lambda captures nothing on purpose of lifetime: it is destroyed when add() returns,
    // while its coroutine may still be waiting, and captures would be gone with it. Parameters are
    // copied into the coroutine and last as long as it does.
    auto run = [](QPointer<CustomLabelTypeScreen> self, LabelTypeFields fields) -> QCoro::Task<void> {
        QCoro::Task<bool> adding = self->m_state->_addLabelType(fields);
        const bool added = co_await std::move(adding);
        // The form is emptied only after a successful add, so a refused entry stays for
        // correction. The screen may have closed during the wait, hence the test of self.
        if (added && self)
            self->clearFields();
    };
    tesmor::fireAndForget(run(QPointer<CustomLabelTypeScreen>(this), input), "label types: add");
}

void CustomLabelTypeScreen::clearFields()
{
    for (NeuField *f : m_fields)
        f->setText(QString());
}
