/*
 * Builds and paints a rounded card that shows how many rows are selected, two pills that split
 * them by suggestion, and three action buttons. The constructor lays the widgets out once with
 * empty figures; setState then fills in the numbers, binds or unbinds the buttons and decides
 * whether the bar is visible. The callbacks given at construction are stored, so every later
 * setState can bind the same actions again.
 */
#include "features/zaliha_i_narudzbe/widgets/selection_sticky_bar.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/icon_tile.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "utils/hr_format.h"

#include <QBoxLayout>
#include <QPainter>

SelectionStickyBar::SelectionStickyBar(Callbacks cb, QWidget *parent) : QWidget(parent), m_cb(std::move(cb))
{
    m_main = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_main->setContentsMargins(18, 12, 18, 12);
    m_main->setSpacing(14);
    auto *left = new QHBoxLayout;
    left->setSpacing(14);
    left->addWidget(new IconTile(QStringLiteral("check_box"), QColor(0x1DE9B6)));
    auto *counts = new QVBoxLayout;
    counts->setSpacing(2);
    counts->addWidget(new DsText(QStringLiteral("Odabrano"), 11.5, 600, onSurface(170, 150)));
    m_count = new DsText(QString(), 20, 800, onSurface(240, 225));
    counts->addWidget(m_count);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    m_with = new NeuPill(QString(), QStringLiteral("lightbulb"), [](const QWidget *w) { return TesmorTokens::accent(w); });
    m_without = new NeuPill(QString(), QStringLiteral("remove"), fixedColor(QColor(0xFFB74D)));
    pills->addWidget(m_with);
    pills->addWidget(m_without);
    pills->addStretch(1);
    counts->addLayout(pills);
    left->addLayout(counts);
    m_main->addLayout(left);
    m_main->addStretch(1);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(10);
    // The leading stretch pushes the buttons to the right edge, also when the main layout is
    // turned into a column.
    m_buttonRow->addStretch(1);
    m_add = new TesmorPrimaryButton({.label = QStringLiteral("Dodaj"),
                                     .icon = QStringLiteral("add_shopping_cart"),
                                     .color = QColor(0x1DE9B6),
                                     .variant = TesmorButtonVariant::solid,
                                     .tooltip = QStringLiteral("Dodaj odabrane stavke u skicu narudžbe po predloženoj količini")});
    m_addTarget = new TesmorPrimaryButton({.label = QStringLiteral("Dodaj (Do cilja)"),
                                           .icon = QStringLiteral("vertical_align_top"),
                                           .color = QColor(0x64B5F6),
                                           .variant = TesmorButtonVariant::tonal,
                                           .tooltip = QStringLiteral("Dodaj odabrane stavke u skicu narudžbe do ciljane zalihe")});
    m_clear = new TesmorPrimaryButton({.label = QStringLiteral("Očisti"),
                                       .icon = QStringLiteral("close"),
                                       .color = QColor(0xFFB74D),
                                       .variant = TesmorButtonVariant::glass,
                                       .tooltip = QStringLiteral("Očisti odabir")});
    m_buttonRow->addWidget(m_add);
    m_buttonRow->addWidget(m_addTarget);
    m_buttonRow->addWidget(m_clear);
    m_main->addLayout(m_buttonRow);
    // An explicit hide keeps Qt from showing the bar together with its parent, so it stays out of
    // sight until setState gets a count of at least 1.
    hide();
}

// The counts are shown as given; nothing here checks that the two pills add up to selectedCount.
// Call it again whenever loading changes, since the button handlers are chosen here and not at
// click time.
void SelectionStickyBar::setState(int selectedCount, int withSuggestion, int withoutSuggestion, bool loading)
{
    m_count->setText(tesmor::itemsHr(selectedCount));
    m_with->set(QStringLiteral("S prijedlogom: ") + stock_format::qty(withSuggestion), QStringLiteral("lightbulb"),
                [](const QWidget *w) { return TesmorTokens::accent(w); });
    m_without->set(QStringLiteral("Bez prijedloga: ") + stock_format::qty(withoutSuggestion), QStringLiteral("remove"),
                   fixedColor(QColor(0xFFB74D)));
    // While loading, the buttons get an empty function in place of the stored callback. m_cb
    // itself stays untouched, so the next call with loading false restores the actions.
    auto on = [loading](const std::function<void()> &f) { return loading ? std::function<void()>() : f; };
    m_add->setOnPressed(on(m_cb.onAddSuggested));
    m_addTarget->setOnPressed(on(m_cb.onAddToTarget));
    m_clear->setOnPressed(on(m_cb.onClearSelection));
    setVisible(selectedCount >= 1);
}

QString SelectionStickyBar::countText() const { return m_count->text(); }
QString SelectionStickyBar::withText() const { return m_with->text(); }
QString SelectionStickyBar::withoutText() const { return m_without->text(); }

void SelectionStickyBar::resizeEvent(QResizeEvent *)
{
    // From 980 px one row; narrower, the buttons wrap under the counts.
    m_main->setDirection(width() >= 980 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void SelectionStickyBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 6 leaves room for the shadow: in a bar 80 px high the card spans 6 to 74, and
    // the shadow, moved 3 down, ends at 77, still inside the widget.
    const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
    p.setPen(Qt::NoPen);
    // The shadow is drawn before the card, which then covers all but its lower rim; a dark theme
    // needs the higher alpha.
    p.setBrush(QColor(0, 0, 0, TesmorTokens::isDark(this) ? 120 : 45));
    p.drawRoundedRect(r.translated(0, 3), 18, 18);
    p.setPen(QPen(TesmorTokens::stroke(this), 1));
    p.setBrush(TesmorTokens::surface(this));
    p.drawRoundedRect(r, 18, 18);
}
