#include "features/daily_sales/widgets/unos/money_cell.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "utils/hr_format.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_surfaces.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

using tesmor::withAlpha;

MoneyCell::MoneyCell(const leave_guard::GuardedPage &, const tesmor::TypedAmount &value, TextCallback onDraft,
                     TextCallback onCommit, bool enabled, int width, QColor accent, QWidget *parent)
    : QWidget(parent), m_value(value), m_onDraft(std::move(onDraft)), m_onCommit(std::move(onCommit)),
      m_accent(accent), m_edit(new QLineEdit(this))
{
    setFixedSize(width, 38);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(8, 4, 8, 4);
    lay->addWidget(m_edit);
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFont(TesmorMaterialTheme::font(12.5, 600));
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    showStored(value);
    m_edit->installEventFilter(this);
    // textEdited fires only for the user's own edits, never for setText.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_onDraft)
            m_onDraft(t);
    });
    // A value set from outside is judged at once; typing only when it ends.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (!m_edit->hasFocus())
            showRefusal();
    });
    // Enter ends the editing; the focus stays in the cell.
    connect(m_edit, &QLineEdit::returnPressed, this, &MoneyCell::commitCurrentText);
    setCellEnabled(enabled);
}

QString MoneyCell::text() const { return m_edit->text(); }

void MoneyCell::showStored(const tesmor::TypedAmount &value)
{
    const std::optional<double> amount = value.isBlank() ? std::nullopt : value.value();
    if (amount) {
        const QString pretty = tesmor::formatMoneyHr(*amount);
        if (pretty != m_edit->text())
            setTextProgrammatically(pretty);
        return;
    }
    // A text that is no amount stays as typed, for the user to mend.
    const tesmor::AmountText typed = value.shown().trimmed();
    if (typed == m_edit->text())
        return;
    typed.showIn(m_edit);
    m_edit->setCursorPosition(int(m_edit->text().size()));
}

void MoneyCell::showRefusal()
{
    const tesmor::TypedAmount typed(m_edit->text());
    const bool refused = !typed.isBlank() && !typed.value();
    const QString why =
        refused ? QStringLiteral("%1 nije iznos. Upišite iznos, npr. 1.234,50.").arg(typed.shown().quoted()) : QString();
    if (refused == m_refused && m_edit->toolTip() == why)
        return;
    m_refused = refused;
    m_edit->setToolTip(why);
    m_edit->setAccessibleDescription(why);
    update();
}

void MoneyCell::setTextProgrammatically(const QString &t)
{
    m_edit->setText(t);
    m_edit->setCursorPosition(int(t.size()));
}

void MoneyCell::commitCurrentText()
{
    const tesmor::TypedAmount current(m_edit->text());
    if (current.isBlank()) {
        showRefusal();
        if (m_onCommit)
            m_onCommit({});
        return;
    }
    // A text that is no amount is refused here: it stays as typed, marked,
    // and the form does not save it (never as 0,00).
    if (!current.value()) {
        showRefusal();
        if (m_onCommit)
            m_onCommit(current);
        return;
    }
    const QString normalized = tesmor::normalizeMoneyToStorage(current);
    // The callback may rebuild the card around this cell: keep a guard.
    QPointer<MoneyCell> self(this);
    if (m_onCommit)
        m_onCommit(normalized);
    if (!self)
        return;
    showRefusal();
    showStored(normalized);
}

void MoneyCell::setValue(const tesmor::TypedAmount &value)
{
    if (m_edit->hasFocus())
        return;
    if (value == m_value)
        return;
    m_value = value;
    showStored(value);
}

void MoneyCell::setAccentFunction(std::function<QColor(const QWidget *)> f)
{
    m_accentFn = std::move(f);
    update();
}

void MoneyCell::setCellEnabled(bool enabled)
{
    m_edit->setReadOnly(!enabled);
    m_edit->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    m_edit->setCursor(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
    setCursor(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!enabled && m_edit->hasFocus())
        m_edit->clearFocus();
    update();
}

bool MoneyCell::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_edit) {
        switch (e->type()) {
        case QEvent::FocusIn: {
            // Select everything once the click that gave the focus is done,
            // so that typing replaces the amount.
            QPointer<QLineEdit> edit(m_edit);
            QTimer::singleShot(0, this, [edit] {
                if (edit && edit->hasFocus())
                    edit->selectAll();
            });
            update();
            break;
        }
        case QEvent::FocusOut:
            commitCurrentText();
            update();
            break;
        case QEvent::MouseButtonPress:
            m_hadFocusOnPress = m_edit->hasFocus();
            break;
        case QEvent::MouseButtonRelease:
            if (m_hadFocusOnPress) {
                QPointer<QLineEdit> edit(m_edit);
                QTimer::singleShot(0, this, [edit] {
                    if (edit)
                        edit->selectAll();
                });
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(o, e);
}

void MoneyCell::paintEvent(QPaintEvent *)
{
    // The look of the shared text field: raised at rest, sunk and tinted
    // with the accent while focused, flat while disabled.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const bool focused = m_edit->hasFocus();
    const bool enabled = !m_edit->isReadOnly();
    const QColor accent = m_accentFn ? m_accentFn(this) : m_accent;
    NeuStyle s;
    s.setCorner(10);
    s.intensity = 0.85;
    s.surfaceIntensity = 0.18;
    s.depth = !enabled ? 0 : focused ? -2.6 : 2.2;
    s.color = focused ? TesmorTokens::tint(this, accent, 14, 10) : neuBase(this);
    s.border = {true, focused ? withAlpha(accent, dark ? 110 : 90) : TesmorTokens::stroke(this), 1.0};
    if (m_refused)
        s.border = {true, errorColor()(this), 1.6};
    if (!enabled)
        p.setOpacity(0.7);
    NeuPaint::surface(p, QRectF(rect()).adjusted(3, 3, -3, -3), s, dark);
}
