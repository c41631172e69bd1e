/*
 * Links a type-ahead field to the label preview state in both directions. Typed text goes into the
 * state at once, while the debounced search asks the state for matching rows, keeps them in
 * m_shown and turns them into suggestions. A chosen suggestion comes back as an index into
 * m_shown, and that row is added. On each change of the state, syncText carries its search text
 * back into the field.
 */
#include "naljepnice/widgets/label_search_field.h"

#include "app/widgets/type_ahead_search_field.h"
#include "naljepnice/vm/label_preview_state.h"
#include "utils/hr_format.h"
#include "utils/one_shot_timer.h"

#include <QTimer>
#include <QVBoxLayout>

LabelSearchField::LabelSearchField(LabelPreviewScreenState &state, QWidget *parent)
    : QWidget(parent), m_state(&state)
{
    // The callbacks reach this widget through a QPointer, which turns null when it is destroyed,
    // because a search can still be suspended by then.
    QPointer<LabelSearchField> self(this);
    TypeAheadFieldParams p;
    p.field.label = QStringLiteral("SKU ili naziv");
    p.field.icon = QStringLiteral("search");
    p.field.textInputAction = TesmorInputAction::done;
    p.field.onChanged = [self](const QString &t) {
        if (self && self->m_state)
            self->m_state->setSearchText(t);
    };
    p.field.onEditingComplete = [self] {
        if (!self || !self->m_state)
            return;
        self->m_state->_onSearchSubmitted();
        // Right after this key press, as the list would close on its own.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->m_field->closeList();
        });
    };
    p.emptyText = QStringLiteral("Nema rezultata.");
    p.debounceMs = 300;
    p.search = [self](QString query) -> QCoro::Task<std::optional<QList<TypeAheadSuggestion>>> {
        if (!self || !self->m_state)
            co_return std::nullopt;
        QPointer<LabelPreviewScreenState> st(self->m_state);
        QCoro::Task<std::optional<QList<LabelItem>>> searching = st->_searchRollup(query);
        const std::optional<QList<LabelItem>> found = co_await std::move(searching);
        // Tested again, since the widget may have gone during the wait. A search without an answer
        // leaves m_shown as it was; an empty answer empties it.
        if (!found || !self)
            co_return std::nullopt;
        // Replaced together with the suggestions and in the same order, so that suggestion 2 is
        // m_shown[2] in onSelected.
        self->m_shown = *found;
        QList<TypeAheadSuggestion> out;
        for (const LabelItem &row : *found) {
            TypeAheadSuggestion s;
            s.title = row.sku + QStringLiteral("  ") + row.naziv;
            s.subtitle = QStringLiteral("JMJ: ") + (row.jmj.isEmpty() ? QStringLiteral("-") : row.jmj) +
                         QStringLiteral(" MPC: ") + tesmor::formatMoneyHr(row.mpc) + QString::fromUtf8(" €");
            s.icon = QStringLiteral("search");
            out.push_back(s);
        }
        co_return out;
    };
    p.onSelected = [self](int index) {
        if (!self || !self->m_state || index < 0 || index >= self->m_shown.size())
            return;
        self->m_state->_addItem(self->m_shown[index]);
    };
    m_field = new TypeAheadSearchField(p);
    m_field->setObjectName(QStringLiteral("labelSearch"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_field);
    connect(&state, &SafeChangeNotifier::changed, this, &LabelSearchField::syncText);
}

void LabelSearchField::setDebounceTimer(std::unique_ptr<OneShotTimer> timer)
{
    m_field->setDebounceTimer(std::move(timer));
}

void LabelSearchField::syncText()
{
    // After typing, both texts are already equal and the field is left alone; only a text changed
    // elsewhere, such as one the state has emptied, is written.
    if (m_state && m_field->text() != m_state->searchText())
        m_field->setText(m_state->searchText());
}
