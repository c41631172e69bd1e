/*
 * Builds the settings pages' widgets from design system parts, and the page frame that holds them.
 * A click on a switch row or a tile leads to one action: the row clicks its switch, the tile runs
 * its onTap. Texts that change later are set through label pointers kept from construction, so
 * nothing is rebuilt. settingsPageShell fills an empty page with bar, scroll area and column, and
 * returns the layout its caller adds to.
 */
#include "features/settings/widgets/settings_tiles.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_switch.h"

#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_pressable.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The row around a switch: a click anywhere on it flips the switch. The
// switch is the keyboard's stop; the row is only its larger face.
class SwitchRow : public TesmorPressable
{
public:
    // The layout makes the row the switch's parent, so both go together; the switch must not be
    // deleted on its own while the row lives.
    SwitchRow(const QString &label, NeuSwitch *sw) : m_switch(sw)
    {
        setTakesFocus(false);
        // Focus given to the row lands on the switch, which leaves one keyboard stop for the pair.
        setFocusProxy(sw);
        setOnPressed([this] {
            // The flip goes through the switch's own click(), so the row keeps no on/off state
            // that could drift from it.
            if (m_switch->isActive())
                m_switch->click();
        });
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(12);
        auto *text = new DsText(label, 13.5, 500, onSurface(230, 220));
        text->setMaxLines(2);
        h->addWidget(text, 1);
        h->addWidget(sw, 0, Qt::AlignVCenter);
        sw->setAccessibleName(label);
    }

protected:
    // Asked of the switch at call time, so disabling the switch later also blocks the row without
    // telling it.
    bool blocked() const override { return !m_switch->isActive(); }

private:
    NeuSwitch *m_switch;
};

} // namespace

QWidget *settingsSwitchRow(const QString &label, NeuSwitch *sw) { return new SwitchRow(label, sw); }

SettingsNavTile::SettingsNavTile(const QString &icon, const QString &title, const QString &subtitle,
                                 std::function<void()> onTap, QWidget *parent)
    : NeuTapSurface(parent)
{
    // The style is computed from the surface's current state: the depth is 3 at rest and -2 while
    // pressed.
    setStateStyle([](const NeuTapSurface *s) {
        return dsStyle(s, s->pressed() ? -2 : 3, 0.65, 0.25, 14, neuBase(s), TesmorTokens::stroke(s));
    });
    // This 3 is the resting depth used in the style above; change the two together.
    setShadowExtent(NeuPaint::shadowExtent(3));
    setPadding(QMargins(12, 10, 12, 10));
    auto *inner = new QWidget;
    // Presses pass through the icon, texts and chevron and land on the tile itself.
    inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(dsInset(new DsIcon(icon, 20, accentColor()), QMargins(8, 8, 8, 8), 10));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new DsText(title, 14, 700, onSurface(235, 225));
    // Ignored drops the text's own width from the layout, so a long title cannot widen the tile;
    // the stretch gives it the room that is left.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_subtitle = new DsText(subtitle, 12.5, 400, onSurface(160, 150));
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A hidden label takes no height or spacing, so a tile without a subtitle shows the title
    // alone.
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    h->addLayout(texts, 1);
    h->addWidget(new DsIcon(QStringLiteral("chevron_right"), 22, onSurface(170, 160)));
    setChild(inner);
    setOnTap(std::move(onTap));
}

void SettingsNavTile::setSubtitle(const QString &text)
{
    m_subtitle->setText(text);
    // Checked on each change: an empty text removes the line and a later one brings it back.
    m_subtitle->setVisible(!text.isEmpty());
}

QString SettingsNavTile::title() const { return m_title->text(); }
QString SettingsNavTile::subtitle() const { return m_subtitle->text(); }

SettingsKvRow::SettingsKvRow(const QString &label, QWidget *parent) : QWidget(parent)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    auto *l = new DsText(label, 12, 500, onSurface(150, 140));
    // The fixed width makes the values of stacked rows start at the same place.
    l->setFixedWidth(92);
    h->addWidget(l, 0, Qt::AlignTop);
    m_value = new DsText(QString(), 12.5, 500, onSurface(230, 220));
    m_value->setMaxLines(2);
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(m_value, 1);
}

void SettingsKvRow::setValue(const QString &value) { m_value->setText(value); }
QString SettingsKvRow::value() const { return m_value->text(); }

SettingsCard::SettingsCard(const QString &title, std::function<void()> onRefresh, QWidget *parent) : QWidget(parent)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(new DsText(title, 16, 700, onSurface(235, 225)), 1);
    // Without a callback no button is made and m_refresh stays null, so refreshButton() can return
    // null.
    if (onRefresh) {
        NeuSoftButton::Params p;
        p.label = QStringLiteral("Osvježi");
        p.icon = QStringLiteral("refresh");
        p.labelSize = 13;
        p.padding = QMargins(10, 6, 10, 6);
        p.onPressed = std::move(onRefresh);
        m_refresh = new NeuSoftButton(p);
        head->addWidget(m_refresh);
    }
    col->addLayout(head);
    // This inner layout sits below the heading, so what the caller adds cannot end up above the
    // title.
    m_content = new QVBoxLayout;
    m_content->setSpacing(10);
    col->addLayout(m_content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dsCard(body));
}

void SettingsCard::setRefreshEnabled(bool on)
{
    // A card without a refresh button accepts the call and does nothing.
    if (m_refresh)
        m_refresh->setEnabled(on);
}

// `page` must not have a layout yet, because this installs one; call it once for a page.
QVBoxLayout *settingsPageShell(QWidget *page, const QString &title, const QString &icon, QList<QWidget *> actions,
                               int maxWidth)
{
    TesmorNeuAppBar::Params bar;
    bar.title = title;
    bar.icon = icon;
    bar.actions = std::move(actions);
    bar.showBack = true;
    QPointer<QWidget> guard(page);
    bar.onBack = [guard] {
        if (!guard)
            return;
        // On a page stack the page is popped and the click does not wait for that to end.
        // Elsewhere the page is simply closed.
        if (auto *stack = PageStack::of(guard))
            tesmor::fireAndForget(stack->pop(), "settings page back");
        else
            guard->close();
    };
    auto *content = new QWidget;
    // The 32 makes up for the two side margins of 16 below: 780 gives a widget of 812 and a column
    // of 780.
    content->setMaximumWidth(maxWidth + 32);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(14);
    auto *centre = new QWidget;
    auto *h = new QHBoxLayout(centre);
    h->setContentsMargins(0, 0, 0, 0);
    // Only the vertical alignment is set, so on a wide window the capped content is centred
    // between equal side gaps.
    h->addWidget(content, 1, Qt::AlignTop);
    auto *scroll = new QScrollArea;
    // Lets the content follow the viewport's width instead of keeping its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centre);
    scroll->viewport()->setAutoFillBackground(false);
    TesmorScreenShell::Params shell;
    shell.appBar = new TesmorNeuAppBar(bar);
    shell.body = scroll;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TesmorScreenShell(shell));
    return col;
}
