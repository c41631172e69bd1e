/*
 * Shows a failed load as an empty-state panel with a retry button. The panel is rebuilt rather
 * than edited: each new text replaces it with a fresh one that gets its own copy of the stored
 * retry callback.
 */
#include "app/widgets/list_load_failure.h"

#include "app/widgets/neu_icon_action.h"
#include "app/widgets/tesmor_empty_state.h"

#include <QVBoxLayout>

ListLoadFailure::ListLoadFailure(std::function<void()> retry, QWidget *parent)
    : QWidget(parent), m_retry(std::move(retry))
{
    setObjectName(QStringLiteral("listLoadFailure"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    setText(QString());
}

void ListLoadFailure::setText(const QString &text)
{
    // The panel test lets the constructor's empty text through, so a panel exists from the start.
    if (m_panel && text == m_text)
        return;
    m_text = text;
    auto *col = static_cast<QVBoxLayout *>(layout());
    if (m_panel) {
        col->removeWidget(m_panel);
        m_panel->hide();
        // Deleted later, since a click on this panel's own button may be what led here.
        m_panel->deleteLater();
    }
    TesmorEmptyStateParams p;
    p.title = QStringLiteral("Učitavanje nije uspjelo");
    p.message = text;
    p.icon = QStringLiteral("cloud_off");
    if (m_retry) {
        p.actionLabel = QStringLiteral("Pokušaj ponovno");
        p.onAction = m_retry;
    }
    m_panel = new TesmorEmptyState(p);
    col->addWidget(m_panel, 1, Qt::AlignCenter);
}

// Not to be kept by callers: the next new text replaces the button.
QWidget *ListLoadFailure::retryButton() const { return m_panel ? m_panel->actionButton() : nullptr; }

NeuIconAction *loadAgainAction(std::function<void()> retry, QWidget *parent)
{
    auto *again = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Pokušaj ponovno"), std::move(retry), 32, parent);
    again->setObjectName(QStringLiteral("loadAgain"));
    return again;
}
