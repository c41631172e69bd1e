// The dialogs of the window's close flow.
#include "global_window_handler.h"

#include "app/di.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "core/preferences.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The closing question's body: the signed-in user's name in an accent chip
// and the question itself.
QWidget *confirmBody(const QString &name, const QWidget *context)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    const QColor accent = TesmorTokens::accent(context);
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("userChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#userChip{background:%1;border:1px solid %2;border-radius:12px;}")
                            .arg(TesmorTokens::tint(context, accent, 20, 16).name(QColor::HexArgb),
                                 TesmorTokens::pillAccentBorder(context, accent).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto *icon = new QLabel;
    icon->setPixmap(TesmorIcons::pixmap(QStringLiteral("person"), accent, 18, 2.0));
    icon->setFixedSize(18, 18);
    icon->setScaledContents(true);
    row->addWidget(icon);
    auto *who = new QLabel(name);
    who->setObjectName(QStringLiteral("userName"));
    who->setFont(TesmorMaterialTheme::font(14, 600));
    QPalette pal = who->palette();
    pal.setColor(QPalette::WindowText, accent);
    who->setPalette(pal);
    row->addWidget(who);
    col->addWidget(chip, 0, Qt::AlignHCenter);
    auto *question = new QLabel(QStringLiteral("Želite li se odjaviti i zatvoriti Tesmor?"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    question->setFont(TesmorMaterialTheme::font(14.5));
    col->addWidget(question);
    return body;
}
} // namespace

QCoro::Task<bool> GlobalWindowHandler::showConfirmDialog(QWidget *context)
{
    QString name = QString::fromUtf8("Nepoznati korisnik");
    if (AppServices *s = AppServices::current())
        if (auto n = s->preferences().getString(QString::fromUtf8("ime_prezime")))
            name = *n;
    QPointer<QWidget> ctx(context);
    if (!ctx)
        co_return false;
    QWidget *host = neuOverlayHost(ctx);
    if (!host)
        co_return false;

    auto finish = std::make_shared<QPointer<NeuModalOverlay>>();
    auto *cancel = new NeuSoftButton(NeuSoftButton::Params{.label = QString::fromUtf8("Odustani"),
                                                           .strokeBorder = true,
                                                           .onPressed = [finish] {
                                                               if (*finish)
                                                                   (*finish)->finish(NeuModalOverlay::False);
                                                           }});
    auto *confirm = new NeuPrimaryButton(NeuPrimaryButton::Params{.label = QString::fromUtf8("Odjavi"),
                                                                  .onPressed = [finish] {
                                                                      if (*finish)
                                                                          (*finish)->finish(NeuModalOverlay::True);
                                                                  },
                                                                  .icon = QString::fromUtf8("exit_to_app"),
                                                                  .accent = TesmorTokens::accent(ctx)});
    NeuDialog::Params p;
    p.title = QString::fromUtf8("Zatvaranje aplikacije");
    p.type = NeuDialogType::warning;
    p.body = confirmBody(name, ctx);
    p.actions = {cancel, confirm};
    p.maxWidth = 460;
    p.closeResult = false;
    auto *dialog = new NeuDialog(p);
    auto *overlay = new NeuModalOverlay(host, dialog, QColor(0, 0, 0, 110), 460, 16, false);
    *finish = overlay;
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay, [overlay](std::optional<bool> r) {
        overlay->finish(r.value_or(false) ? NeuModalOverlay::True : NeuModalOverlay::False);
    });
    overlay->show();
    const int result = co_await qCoro(overlay, &NeuModalOverlay::finished);
    co_return result == NeuModalOverlay::True;
}

void GlobalWindowHandler::showLogoutDialog(QWidget *context)
{
    if (!context)
        return;
    if (QWidget *overlay = NeuLogoutDialog::showOver(context))
        overlay->show();
}
