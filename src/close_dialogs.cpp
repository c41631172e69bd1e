// The dialogs of the window's close flow.
#include "global_window_handler.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Shared by the card's style and the overlay's width in showConfirmDialog(), so that the room left
// for the shadow matches the shadow drawn.
constexpr double kCardDepth = 8;

QLabel *centredLabel(const QString &text, const QFont &font)
{
    auto *l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFont(font);
    return l;
}

// The signed-in user's name in an inset chip, in the accent colour.
QWidget *userChip(const QString &name, const QWidget *context)
{
    const QColor accent = TesmorTokens::accent(context);
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *icon = new QLabel;
    // The pixmap is requested at a scale of 2 and shown scaled into the fixed 18 px label, which
    // keeps it sharp on dense screens.
    icon->setPixmap(TesmorIcons::pixmap(QStringLiteral("person"), accent, 18, 2.0));
    icon->setFixedSize(18, 18);
    icon->setScaledContents(true);
    h->addWidget(icon);
    auto *who = new QLabel(name);
    who->setObjectName(QStringLiteral("userName"));
    who->setFont(TesmorMaterialTheme::font(14, 600));
    QPalette pal = who->palette();
    pal.setColor(QPalette::WindowText, accent);
    who->setPalette(pal);
    h->addWidget(who);
    auto *chip = new NeuSurface;
    chip->setObjectName(QStringLiteral("userChip"));
    // Given as a function of the widget rather than a finished style, so the look can be worked
    // out again from the surface itself.
    chip->setStyleFunction([](const QWidget *self) { return TesmorNeuPlus::style(self, NeuState::inset, 14); });
    chip->setPadding(QMargins(14, 8, 14, 8));
    chip->setChild(row);
    // The chip has no parent here; the layout of confirmCard() adopts it.
    return chip;
}

// The closing question: a raised warning badge, the title, who is signed in,
// the question and two equally wide answers.
QWidget *confirmCard(const QString &name, const QWidget *context, QWidget *cancel, QWidget *confirm)
{
    const QColor accent = TesmorTokens::accent(context);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(new NeuIconBox(NeuIconBox::Params{.icon = QStringLiteral("warning"),
                                                     .size = 56,
                                                     .iconSize = 28,
                                                     .corner = 28,
                                                     .iconColor = accent,
                                                     .borderWidth = 0}),
                   0, Qt::AlignHCenter);
    auto *title = centredLabel(QStringLiteral("Zatvaranje aplikacije"), TesmorMaterialTheme::font(18, 700));
    title->setObjectName(QStringLiteral("title"));
    col->addWidget(title);
    col->addWidget(userChip(name, context), 0, Qt::AlignHCenter);
    col->addWidget(centredLabel(QStringLiteral("Želite li se odjaviti i zatvoriti Tesmor?"),
                                TesmorMaterialTheme::font(14.5)));
    col->addSpacing(4);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // An expanding policy together with equal stretch lets both buttons share the row, whatever
    // the length of their labels.
    for (QWidget *b : {cancel, confirm}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    col->addLayout(buttons);

    auto *card = new NeuSurface;
    card->setObjectName(QStringLiteral("closeConfirmCard"));
    card->setStyleFunction([](const QWidget *self) {
        NeuStyle st = TesmorNeuPlus::style(self, NeuState::raised, 22);
        st.depth = kCardDepth;
        return st;
    });
    card->setPadding(QMargins(22, 22, 22, 18));
    card->setChild(content);
    return card;
}

// With no accent the button keeps the default colours of NeuSoftButton; with one, text, fill and
// border are all derived from it, which sets the confirming answer apart from the cancelling one.
NeuSoftButton *answerButton(const QString &label, const QString &icon, std::optional<QColor> accent,
                            std::function<void()> onPressed, const QWidget *context)
{
    NeuSoftButton::Params p{.label = label, .icon = icon, .padding = QMargins(16, 14, 16, 14), .corner = 14,
                            .strokeBorder = true, .onPressed = std::move(onPressed)};
    if (accent) {
        p.fg = *accent;
        p.fill = TesmorTokens::tint(context, *accent, 30, 22);
        p.border = NeuBorder{true, TesmorTokens::pillAccentBorder(context, *accent), 1};
    }
    return new NeuSoftButton(p);
}
} // namespace

// Gives true only when the user confirms. A missing window, a missing overlay host and every other
// way the overlay ends give false, so the caller never takes a failure to ask for consent to
// close.
QCoro::Task<bool> GlobalWindowHandler::showConfirmDialog(QWidget *context, QString name)
{
    QPointer<QWidget> ctx(context);
    if (!ctx)
        co_return false;
    QWidget *host = neuOverlayHost(ctx);
    if (!host)
        co_return false;

    // The card with its buttons must exist before the overlay that holds it, so the buttons get a
    // shared slot that is filled after open(). The slot is a QPointer: it does not keep the
    // overlay alive, and a press after its end does nothing.
    auto finish = std::make_shared<QPointer<NeuModalOverlay>>();
    // Makes one handler per answer; the result code it captures is what the await at the end
    // receives.
    auto answer = [finish](int r) {
        return [finish, r] {
            if (*finish)
                (*finish)->finish(r);
        };
    };
    NeuSoftButton *cancel = answerButton(QStringLiteral("Odustani"), QString(), std::nullopt,
                                         answer(NeuModalOverlay::False), ctx);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    NeuSoftButton *confirm = answerButton(QStringLiteral("Odjavi"), QStringLiteral("exit_to_app"),
                                          TesmorTokens::accent(ctx), answer(NeuModalOverlay::True), ctx);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    QWidget *card = confirmCard(name, ctx, cancel, confirm);
    // Taken before the layer covers the window.
    const QImage backdrop = neuBlurredSnapshot(host);
    // The width is the card's 420 plus the shadow's reach on both sides; without that addition the
    // shadow would take its room from the card.
    auto *overlay = NeuModalOverlay::open(host, card, QColor(0, 0, 0, 110),
                                          420 + 2 * NeuPaint::shadowExtent(kCardDepth), 16, false);
    *finish = overlay;
    overlay->setDefaultControl(confirm);
    overlay->setEscapeControl(cancel);
    overlay->setBackdrop(backdrop);
    overlay->animateIn(360, 0.96);
    // The coroutine rests here until the overlay finishes, while the window goes on handling
    // events.
    const int result = co_await neuAwaitOverlay(overlay);
    co_return result == NeuModalOverlay::True;
}

void GlobalWindowHandler::showLogoutDialog(QWidget *context)
{
    if (!context)
        return;
    // showOver() may return null, in which case there is nothing to show.
    if (QWidget *overlay = NeuLogoutDialog::showOver(context))
        overlay->show();
}
