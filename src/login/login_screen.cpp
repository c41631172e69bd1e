/*
 * Builds the login page and runs what a user can do on it: sign in, sit out a wait, ask for
 * support or request a password reset by mail. The state lies in m_busy, m_message, m_waitSeconds
 * and m_capsOn; refresh derives from it what is shown and enabled, so code that changes one of
 * them has to see that refresh runs afterwards. _login validates, marks the screen busy, awaits
 * the service and then either hands over to the main screen or restores the form. Coroutines that
 * touch the screen after an await hold a QPointer to it, because it may be gone by then.
 */
#include "login/login_screen.h"

#include "app/root/home_navigator.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/company_logo_view.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_neu_text_field.h"
#include "app/widgets/tesmor_soft_background.h"
#include "core/company/company_logo_loader.h"
#include "db/auth_service.h"
#include "support_dialog.h"
#include "login/caps_lock.h"
#include "login/login_button.h"
#include "shell_settings.h"
#include "utils/coro_timer.h"
#include "utils/text_utils.h"
#include "utils/coro_utils.h"
#include "utils/hr_format.h"
#include "utils/qt_one_shot_timer.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The small raised pill of the login card: an 18 px icon and a text.
QWidget *loginPill(const QString &icon, const QColor &iconColor, const QColor &textColor, const QString &text,
                   QLabel **textOut)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto *ic = new QLabel;
    ic->setPixmap(TesmorIcons::pixmap(icon, iconColor, 18, 2.0));
    ic->setFixedSize(18, 18);
    ic->setScaledContents(true);
    h->addWidget(ic, 0, Qt::AlignVCenter);
    auto *t = new QLabel(text);
    t->setWordWrap(true);
    t->setFont(TesmorMaterialTheme::font(14, 500));
    QPalette pal = t->palette();
    pal.setColor(QPalette::WindowText, textColor);
    t->setPalette(pal);
    h->addWidget(t, 1);
    // Callers with a fixed text pass null; the error pills ask for the label because their text is
    // set later.
    if (textOut)
        *textOut = t;
    auto *s = new NeuSurface;
    // The base colour is looked up through the widget the function is given, not captured when the
    // pill is built.
    s->setStyleFunction([](const QWidget *self) {
        NeuStyle st;
        st.color = TesmorNeuTheme::of(self).baseColor;
        st.depth = 8;
        st.intensity = 0.95;
        st.surfaceIntensity = 0.28;
        st.border = NeuBorder{false, QColor(), 0};
        st.setCorner(14);
        return st;
    });
    s->setPadding(QMargins(12, 10, 12, 10));
    s->setChild(row);
    return s;
}

// Builds a label whose palette colour keeps its hue and takes the given alpha out of 255, so 140
// to 160 serves for secondary text.
QLabel *centred(const QString &text, double px, int weight, int alpha = 235)
{
    auto *l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(TesmorMaterialTheme::font(px, weight));
    QPalette pal = l->palette();
    QColor c = pal.color(QPalette::WindowText);
    c.setAlpha(alpha);
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    return l;
}

// Takes every pointer event while a login runs; the screen beneath is
// blurred meanwhile.
class BusyShield : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // An empty handler leaves the event accepted, so it is not passed on to the parent; calling
    // the QWidget versions would ignore it and let it through.
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {}
    void mouseDoubleClickEvent(QMouseEvent *) override {}
    void mouseMoveEvent(QMouseEvent *) override {}
    void wheelEvent(QWheelEvent *) override {}
};

// A light live blur (about sigma 2.5) over the busy screen: the running bar
// keeps moving under it.
void setBusyBlur(QWidget *w, bool on)
{
    if (!on) {
        // Clearing the effect also deletes the old one, since the widget owns it.
        w->setGraphicsEffect(nullptr);
        return;
    }
    auto *fx = new QGraphicsBlurEffect(w);
    fx->setBlurRadius(3);
    fx->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    w->setGraphicsEffect(fx);
}

// Gap between the faces of the two fields.
constexpr int kFieldGap = 14;
// Room between the card's face and what it holds.
constexpr int kCardInset = 22;
// How far the faces in the reset dialog stand inside its text.
constexpr int kDialogFaceInset = 12;

// What a text field keeps around its face for its shadows.
QMargins fieldShadowRoom(TesmorNeuTextField *f)
{
    // A field without a layout counts as having no margins. Layout margins of 4 and a shadow
    // extent of 10 would make 14 on every side.
    const QMargins outer = f->layout() ? f->layout()->contentsMargins() : QMargins();
    const int e = f->surface()->shadowExtent();
    return outer + QMargins(e, e, e, e);
}

QMargins even(int px) { return QMargins(px, px, px, px); }

// Holds the place of a soft-shadow control in the card's column. The slot is
// as large as the control's face, so that faces, not shadows, line up and
// space out; the control, a sibling above the slot, lies over it with its
// shadow room around, reaching into the card's padding and its neighbours'
// empty margins. Hiding the slot hides the control.
class FaceSlot : public QWidget
{
public:
    // The control becomes a sibling of the slot under the same parent and sits in no layout, so
    // place() decides its geometry. Its size policy is copied here once and has to be set before
    // the slot is made.
    FaceSlot(QWidget *control, QMargins room, QWidget *parent) : QWidget(parent), m_control(control), m_room(room)
    {
        m_control->setParent(parent);
        m_control->raise();
        setSizePolicy(control->sizePolicy());
        control->installEventFilter(this);
    }
    // The layout sees the face alone: a control 80 high with 14 px of room above and below reports
    // 52.
    QSize sizeHint() const override { return m_control->sizeHint().shrunkBy(m_room); }
    QSize minimumSizeHint() const override { return m_control->minimumSizeHint().shrunkBy(m_room); }
    bool hasHeightForWidth() const override { return m_control->hasHeightForWidth(); }
    int heightForWidth(int w) const override
    {
        // The width offered is that of the face. For 300 and side room of 14 the control is asked
        // at 328, and the room above and below is then taken off its answer.
        return m_control->heightForWidth(w + m_room.left() + m_room.right()) - m_room.top() - m_room.bottom();
    }
    void setVisible(bool visible) override
    {
        // show() and hide() arrive here too. The control is no child of the slot, so its
        // visibility has to be passed on by hand.
        QWidget::setVisible(visible);
        m_control->setVisible(visible);
    }

protected:
    void moveEvent(QMoveEvent *) override { place(); }
    void resizeEvent(QResizeEvent *) override { place(); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The control's size wishes (a message that wraps) are the slot's.
        if (o == m_control && e->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The event is merely observed and still reaches the control.
        return QWidget::eventFilter(o, e);
    }

private:
    // Slot and control share a parent and thus coordinates: a slot at (22, 100) sized 300 x 52
    // with 14 px of room puts the control at (8, 86) sized 328 x 80.
    void place() { m_control->setGeometry(geometry().marginsAdded(m_room)); }

    QWidget *m_control;
    QMargins m_room;
};

} // namespace

LoginScreen::LoginScreen(AuthService &auth, SupportApi &supportApi, CompanyProfileStore &profile,
                         UpdateServices updates, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_supportApi(supportApi), m_profile(profile), m_updates(std::move(updates))
{
    setObjectName(QStringLiteral("LoginScreen"));
    // The screen itself must be able to hold the focus: mousePressEvent moves it here from the
    // fields, and keyPressEvent then receives Enter and Escape.
    setFocusPolicy(Qt::StrongFocus);
    // startWait uses the timer without a null check, so one is installed from the beginning.
    setWaitTimer(std::make_unique<QtOneShotTimer>());

    const QString v = QApplication::applicationVersion();
    // Build details after a plus sign are dropped: "2.1.0+7" is shown as "v2.1.0".
    if (!v.isEmpty())
        m_versionLabel = QStringLiteral("v") + v.section(QLatin1Char('+'), 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *page = new QWidget;
    auto *pageCol = new QVBoxLayout(page);
    // 16 beside and 20 above and below the card's face; its shadow may
    // reach into that room.
    const int cardShadow = NeuPaint::shadowExtent(6);
    // With a shadow extent of 10 these margins would be 6 and 10, and the face would still stand
    // 16 and 20 px from the edge.
    pageCol->setContentsMargins(16 - cardShadow, 20 - cardShadow, 16 - cardShadow, 20 - cardShadow);
    pageCol->addStretch();

    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(kCardInset, 0, kCardInset, 0);
    col->setSpacing(12);

    m_logo = new CompanyLogoView;
    m_logo->setObjectName(QStringLiteral("companyLogo"));
    m_logo->setCornerRadius(12);
    // Stays hidden, and takes no room, until _loadCompanyLogo has an image to show.
    m_logo->hide();
    col->addWidget(m_logo, 0, Qt::AlignHCenter);

    col->addWidget(centred(QStringLiteral("Prijava u Tesmor"), 24, 700));
    col->addWidget(centred(QStringLiteral("Unesi podatke za pristup"), 14, 400, 160));
    col->addSpacing(6);

    TesmorNeuTextFieldParams up;
    up.hint = QStringLiteral("Korisničko ime");
    up.icon = QStringLiteral("person");
    up.textInputAction = TesmorInputAction::next;
    up.autofillHints = {QStringLiteral("username")};
    // The tip depends on the text, and _clearError refreshes only when there was a message, so
    // refresh is called here as well.
    up.onChanged = [this](const QString &) {
        _clearError();
        refresh();
    };
    m_user = new TesmorNeuTextField(up);
    m_user->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    TesmorNeuPasswordFieldParams pp;
    pp.hint = QStringLiteral("Lozinka");
    pp.textInputAction = TesmorInputAction::done;
    // Enter in the password field takes the same path as the button; _login turns away a second
    // start while one is running.
    pp.onSubmitted = [this](const QString &) { tesmor::fireAndForget(_login(), "login"); };
    pp.onChanged = [this](const QString &) {
        _clearError();
        refresh();
    };
    m_pass = new TesmorNeuPasswordField(pp);
    m_pass->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The password field did not exist when the user field was made, so the link to it is added to
    // the parameters now and they are set once more.
    up.nextFocus = m_pass->lineEdit();
    m_user->setParams(up);

    // The fields keep room around their faces for shadows; their faces line
    // up with the button and the pills, and the room reaches into the card's
    // padding instead.
    col->addWidget(new FaceSlot(m_user, fieldShadowRoom(m_user), content));
    // A spacer adds to the layout's own spacing of 12, so 14 - 12 = 2 px more makes the wanted gap
    // of 14.
    col->addSpacing(kFieldGap - col->spacing());
    col->addWidget(new FaceSlot(m_pass, fieldShadowRoom(m_pass), content));

    const TesmorColorScheme scheme = TesmorMaterialTheme::scheme(TesmorTokens::isDark(nullptr));
    m_capsPill = loginPill(QStringLiteral("keyboard_capslock"), tesmor::withAlpha(scheme.onSurface, 180),
                           tesmor::withAlpha(scheme.onSurface, 190), QStringLiteral("Caps Lock je uključen"), nullptr);
    // The cast holds because loginPill returns its NeuSurface as a plain QWidget; changing what it
    // returns would break this and the error pills.
    m_capsSlot = new FaceSlot(m_capsPill, even(static_cast<NeuSurface *>(m_capsPill)->shadowExtent()), content);
    col->addWidget(m_capsSlot);

    m_tip = centred(QStringLiteral("Savjet: na desktopu možeš pritisnuti Enter za prijavu."), 12.5, 400, 150);
    col->addWidget(m_tip);

    m_errorPill = loginPill(QStringLiteral("error_outline"), scheme.error, scheme.onSurface, QString(), &m_errorText);
    m_errorPill->setObjectName(QStringLiteral("errorPill"));
    // The slot, not the pill, is what refresh shows and hides, so that the column closes up when
    // there is no message.
    m_errorSlot = new FaceSlot(m_errorPill, even(static_cast<NeuSurface *>(m_errorPill)->shadowExtent()), content);
    col->addWidget(m_errorSlot);

    m_button = new LoginButton([this] { tesmor::fireAndForget(_login(), "login"); });
    m_button->setObjectName(QStringLiteral("loginButton"));
    col->addSpacing(4);
    col->addWidget(new FaceSlot(m_button, even(m_button->shadowExtent()), content));

    col->addWidget(centred(QStringLiteral("Esc: očisti poruku • Enter: prijava"), 12, 400, 140));

    auto *forgot = new QPushButton(QStringLiteral("Zaboravljena lozinka?"));
    forgot->setFlat(true);
    forgot->setCursor(Qt::PointingHandCursor);
    QFont ff = TesmorMaterialTheme::font(13, 500);
    ff.setUnderline(true);
    forgot->setFont(ff);
    forgot->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    connect(forgot, &QPushButton::clicked, this, [this] { tesmor::fireAndForget(_showForgotPasswordDialog(), "login: reset dialog"); });
    m_forgot = forgot;
    col->addWidget(forgot, 0, Qt::AlignHCenter);

    m_footer = centred(QString(), 12, 400, 150);
    col->addWidget(m_footer);
    auto *support = new QPushButton(QStringLiteral("Podrška: ") + ShellSettings::supportEmail());
    support->setObjectName(QStringLiteral("supportLink"));
    support->setFlat(true);
    support->setCursor(Qt::PointingHandCursor);
    QFont sf = TesmorMaterialTheme::font(12, 400);
    sf.setUnderline(true);
    support->setFont(sf);
    support->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    {
        // Dimmed like the footer above it.
        QPalette pal = support->palette();
        // A button draws its text with ButtonText, where the labels made by centred use
        // WindowText.
        QColor c = pal.color(QPalette::ButtonText);
        c.setAlpha(150);
        pal.setColor(QPalette::ButtonText, c);
        support->setPalette(pal);
    }
    connect(support, &QPushButton::clicked, this, [this] { tesmor::fireAndForget(_openSupport(), "login: support dialog"); });
    m_support = support;
    col->addWidget(support, 0, Qt::AlignHCenter);

    m_card = new NeuSurface;
    static_cast<NeuSurface *>(m_card)->setStyleFunction([](const QWidget *self) {
        NeuStyle st;
        st.color = TesmorNeuTheme::of(self).baseColor;
        st.depth = 6;
        st.intensity = 0.85;
        st.surfaceIntensity = 0.18;
        st.border = NeuBorder{true, TesmorTokens::stroke(self), 1};
        st.setCorner(20);
        return st;
    });
    // The sides' inset lies in the column, so that shadows of the controls
    // inside may use it.
    static_cast<NeuSurface *>(m_card)->setPadding(QMargins(0, kCardInset, 0, 18));
    static_cast<NeuSurface *>(m_card)->setChild(content);
    // The card dims itself while busy; its holder carries the blur.
    m_cardHolder = new QWidget;
    auto *holderCol = new QVBoxLayout(m_cardHolder);
    holderCol->setContentsMargins(0, 0, 0, 0);
    holderCol->addWidget(m_card);
    pageCol->addWidget(m_cardHolder, 0, Qt::AlignHCenter);
    pageCol->addStretch();
    m_scroll->setWidget(page);
    // The scroll area fills its page with the window colour; the page must
    // show the soft background painted under it.
    page->setAutoFillBackground(false);

    m_help = new HelpActionButton(QStringLiteral("Prijava u Tesmor"), QStringLiteral("Prijava"), false, this);

    // The filter lets the screen see focus changes, Caps Lock and Escape before the line edits
    // handle them.
    m_user->lineEdit()->installEventFilter(this);
    m_pass->lineEdit()->installEventFilter(this);

    // refresh uses most of the widgets without null checks, so it can run only now that they
    // exist.
    refresh();
    tesmor::fireAndForget(_loadCompanyLogo(), "login: logo");
    // The user name takes the focus, so that the user can type at once (Enter
    // and Escape work from there as from the screen).
    QTimer::singleShot(0, this, [self = QPointer<LoginScreen>(this)] {
        // This runs from the event loop, by which time a field may already have the focus; it is
        // then left where it is.
        if (self && !self->anyFieldFocused())
            self->m_user->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

// A window 1200 wide gets a card face of 520, 600 gets 460, 400 gets 400 - 32 = 368, and 300 is
// held at the minimum of 320.
int LoginScreen::cardWidthFor(int w)
{
    const int base = w >= 980 ? 520 : (w >= 520 ? 460 : w - 32);
    return std::clamp(base, 320, 560);
}

QSize LoginScreen::logoBoxFor(int w)
{
    // The desktop has no on-screen keyboard taking room at the bottom.
    const bool compact = w < 700;
    // Below 700 the box takes 70 % of the width within limits: 350 gives 245, 200 gives 140 and so
    // 170, 600 gives 420 and so 300. From 700 on it is 420 x 220.
    return QSize(compact ? int(std::clamp(w * 0.7, 170.0, 300.0)) : 420, compact ? 130 : 220);
}

QCoro::Task<void> LoginScreen::_loadCompanyLogo()
{
    // The screen may be destroyed while the logo loads; after the await no member is touched
    // before this pointer has been checked.
    QPointer<LoginScreen> self(this);
    const QByteArray bytes = co_await loadCompanyLogo(m_profile);
    if (!self || bytes.isEmpty())
        co_return;
    // The box is worked out from the width at this moment, as the window may have been resized
    // during the load.
    m_logo->setMaxBox(logoBoxFor(width()));
    // The result of setImageBytes decides the visibility, so bytes it turns down leave the logo
    // hidden.
    m_logo->setVisible(m_logo->setImageBytes(bytes));
}

bool LoginScreen::anyFieldFocused() const
{
    return (m_user && m_user->lineEdit()->hasFocus()) || (m_pass && m_pass->lineEdit()->hasFocus());
}

int LoginScreen::veilAlpha() const
{
    // The two shares add up: a busy screen without a focused field gives 255 * 0.14 = 35.7,
    // rounded to 36.
    const double veil = (anyFieldFocused() ? 0.10 : 0.0) + (m_busy ? 0.14 : 0.0);
    return int(std::lround(255 * veil));
}

// isHidden tells whether the pill itself was hidden, so the answer is right even while the window
// is not on screen, where isVisible would be false.
bool LoginScreen::capsHintShown() const { return m_capsPill && !m_capsPill->isHidden(); }
bool LoginScreen::tipShown() const { return m_tip && !m_tip->isHidden(); }
QString LoginScreen::footerText() const { return m_footer ? m_footer->text() : QString(); }

// Brings the widgets in line with the state and changes none of that state, so it may be called at
// any time after construction, also several times in a row.
void LoginScreen::refresh()
{
    const bool passFocused = m_pass && m_pass->lineEdit()->hasFocus();
    // The hint needs both conditions: Caps Lock matters while the password is being typed, not in
    // the user name.
    m_capsSlot->setVisible(passFocused && m_capsOn);
    m_tip->setVisible(!m_busy && m_message.isEmpty() && tesmor::trim(m_user->text()).isEmpty() &&
                      m_pass->text().isEmpty());
    const QString shown = shownMessage();
    m_errorSlot->setVisible(!shown.isEmpty());
    m_errorText->setText(shown);
    m_footer->setText(QStringLiteral("Tesmor ") + m_versionLabel + QStringLiteral(" • ") + ShellSettings::ownerLine());
    // Disabling a focused field makes it lose the focus, which is why _login sets the focus again
    // after a failed try.
    m_user->setEnabled(!m_busy);
    m_pass->setEnabled(!m_busy);
    m_forgot->setEnabled(!m_busy);
    // The card dims a little while a login runs (160 ms).
    auto *fx = qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect());
    const double target = m_busy ? 0.92 : 1.0;
    // The effect is made at the first login and then kept; a screen that has not been busy goes
    // without one.
    if (!fx && m_busy) {
        fx = new QGraphicsOpacityEffect(m_card);
        fx->setOpacity(1.0);
        m_card->setGraphicsEffect(fx);
    }
    // refresh also runs for keystrokes and wait ticks; at the target opacity there is nothing to
    // animate.
    if (fx && !qFuzzyCompare(fx->opacity(), target)) {
        auto *anim = new QPropertyAnimation(fx, "opacity", fx);
        anim->setDuration(160);
        // No start value is given, so the animation begins at the opacity the effect has now.
        anim->setEndValue(target);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    update();
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::setWaitTimer(std::unique_ptr<OneShotTimer> timer)
{
    m_waitTimer = std::move(timer);
    // The callback holds a bare this, which is fine because the screen owns the timer.
    m_waitTimer->onTimeout([this] { waitTick(); });
    // A countdown already under way goes on with the new timer, beginning with a full second.
    if (m_waitSeconds > 0)
        m_waitTimer->start(1000);
}

void LoginScreen::startWait(std::chrono::milliseconds wait)
{
    // Rounds up to whole seconds, so the display does not promise a try too early: 1500 ms gives
    // 2499 / 1000 = 2. Zero or less still counts as 1.
    m_waitSeconds = std::max<qint64>(1, (wait.count() + 999) / 1000);
    m_waitTimer->start(1000);
    refresh();
}

void LoginScreen::waitTick()
{
    // The timer fires once per start, so it is started again while seconds remain. When 1 becomes
    // 0 it is left alone, and the refresh below takes the waiting line away.
    if (m_waitSeconds > 0)
        --m_waitSeconds;
    if (m_waitSeconds > 0)
        m_waitTimer->start(1000);
    refresh();
}

// Joins the message and the countdown; either may be missing, and an empty result hides the error
// pill. 119 seconds read "119 s", 120 read "2 min", and 121 are rounded up to "3 min".
QString LoginScreen::shownMessage() const
{
    if (m_waitSeconds <= 0)
        return m_message;
    // As the server words a wait: seconds up to two minutes, then minutes.
    const QString wait = m_waitSeconds < 120 ? tesmor::formatIntHr(m_waitSeconds) + QStringLiteral(" s")
                                             : tesmor::formatIntHr((m_waitSeconds + 59) / 60) + QStringLiteral(" min");
    const QString line = QString::fromUtf8("Sljedeći pokušaj moguć je za ") + wait;
    return m_message.isEmpty() ? line : m_message + u'\n' + line;
}

void LoginScreen::setMessage(const QString &m)
{
    m_message = m;
    refresh();
}

// Drops the message alone; a running countdown keeps its line, because shownMessage adds that from
// m_waitSeconds.
void LoginScreen::_clearError()
{
    if (!m_message.isEmpty())
        setMessage(QString());
}

// On a missing entry this sets the message, puts the focus where typing has to go on and returns
// false. With both missing, the user name comes first.
bool LoginScreen::_validate()
{
    const bool noUser = tesmor::trim(m_user->text()).isEmpty();
    const bool noPass = m_pass->text().isEmpty();
    if (noUser && noPass) {
        setMessage(QStringLiteral("Unesi korisničko ime i lozinku"));
        m_user->lineEdit()->setFocus();
        return false;
    }
    if (noUser) {
        setMessage(QStringLiteral("Unesi korisničko ime"));
        m_user->lineEdit()->setFocus();
        return false;
    }
    if (noPass) {
        setMessage(QStringLiteral("Unesi lozinku"));
        m_pass->lineEdit()->setFocus();
        return false;
    }
    return true;
}

QCoro::Task<void> LoginScreen::_login()
{
    // The button, Enter in the password field and Enter on the screen all end up here, so this
    // check covers them together.
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    // No refresh is needed yet: _validate sets a new message, or the refresh for the busy state
    // follows.
    m_message.clear();
    if (!_validate())
        co_return;
    // Set before the first await, because the event loop runs during it and could deliver another
    // Enter.
    m_busy = true;
    m_button->setBusy(true);
    refresh();
    // The blur and the shield that takes every press while the login runs.
    setBusyBlur(m_cardHolder, true);
    setBusyBlur(m_help, true);
    auto *shield = new BusyShield(this);
    shield->setObjectName(QStringLiteral("busyShield"));
    shield->setGeometry(rect());
    shield->show();
    shield->raise();
    // Remembered so that resizeEvent can keep the shield as large as the window.
    m_blur = shield;

    bool signedIn = false;
    bool refocusPassword = false;
    try {
        const LoginResult result = co_await m_auth.login(tesmor::trim(m_user->text()), tesmor::trim(m_pass->text()));
        // Checked before any member is used, since the answer may arrive after the screen has been
        // destroyed.
        if (!self)
            co_return;
        // Begun before the outcome is looked at, so a failure text set below appears together with
        // the countdown line.
        if (result.wait)
            startWait(*result.wait);
        // There are three outcomes: a failure with its own text, no failure and no user, which
        // means wrong credentials, and a user, which means signed in.
        if (result.failure) {
            setMessage(*result.failure);
            // Refused for the name's wait: the same password or a new one
            // goes in again once it is over.
            refocusPassword = result.wait.has_value();
        } else if (!result.user) {
            setMessage(QStringLiteral("Neispravno korisničko ime ili lozinka"));
            refocusPassword = true;
        } else {
            signedIn = true;
            co_await tesmor::sleepFor(180ms);
            // The pause is a second await, so the screen may have gone in the meantime here too.
            if (!self)
                co_return;
        }
    } catch (const std::exception &e) {
        // The details go to the log; the user sees a general message. The exception can also
        // arrive after the screen has gone, hence the check.
        qDebug().noquote() << "login:" << e.what();
        if (self)
            setMessage(QStringLiteral("Greška pri prijavi"));
    }
    if (!self)
        co_return;
    // Has to be false before the refresh below, which would otherwise leave the fields disabled.
    m_busy = false;
    if (m_blur) {
        m_blur->deleteLater();
        // deleteLater removes the shield only when the event loop runs again; with the pointer
        // cleared, resizeEvent does not touch it until then.
        m_blur = nullptr;
    }
    setBusyBlur(m_cardHolder, false);
    setBusyBlur(m_help, false);
    // On success the button keeps its busy look and the fields stay disabled, so the form does not
    // come back to life just before the main screen replaces it.
    if (signedIn) {
        emit loggedIn();
        handOver();
        co_return;
    }
    m_button->setBusy(false);
    refresh();
    if (refocusPassword) {
        // The fields are enabled again only now; the whole password is
        // selected so that typing replaces it.
        m_pass->lineEdit()->setFocus();
        m_pass->lineEdit()->selectAll();
    }
}

void LoginScreen::handOver()
{
    // Without a navigator above the screen nothing is switched here, and listeners of loggedIn
    // have already been told.
    if (HomeNavigator *nav = HomeNavigator::of(this))
        nav->showMainScreen(this);
}

void LoginScreen::keyPressEvent(QKeyEvent *e)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. Both count as handled even
    // while busy, so they do not travel on to the parent.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!m_busy)
            tesmor::fireAndForget(_login(), "login");
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        _clearError();
        return;
    }
    if (e->key() == Qt::Key_CapsLock)
        rereadCapsLock();
    QWidget::keyPressEvent(e);
}

bool LoginScreen::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_user->lineEdit() || o == m_pass->lineEdit()) {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
            // Caps Lock may have been switched while another window had the keyboard, so it is
            // read afresh when the password field gains the focus.
            if (e->type() == QEvent::FocusIn && o == m_pass->lineEdit())
                m_capsOn = capsLockOn();
            // The field has not handled the event yet, and a move between the fields sends a
            // FocusOut and a FocusIn. The refresh waits for the event loop, when the focus has
            // settled.
            QTimer::singleShot(0, this, [self = QPointer<LoginScreen>(this)] {
                if (self)
                    self->refresh();
            });
        } else if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == Qt::Key_CapsLock) {
                // Only noted; the key press still goes on to the field, unlike Escape, which is
                // consumed below.
                rereadCapsLock();
            } else if (k->key() == Qt::Key_Escape) {
                _clearError();
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void LoginScreen::rereadCapsLock()
{
    // The indicator changes after the key; read it once it has.
    QTimer::singleShot(30, this, [self = QPointer<LoginScreen>(this)] {
        if (self) {
            self->m_capsOn = capsLockOn();
            self->refresh();
        }
    });
}

void LoginScreen::mousePressEvent(QMouseEvent *e)
{
    // A press that reaches the screen itself takes the focus out of a field, which also lifts the
    // focus part of the veil. Focus held elsewhere is left alone.
    if (QWidget *f = QApplication::focusWidget(); f && (f == m_user->lineEdit() || f == m_pass->lineEdit()))
        setFocus();
    QWidget::mousePressEvent(e);
}

// The scroll area, the help button and the shield lie in no layout, so their geometry is kept up
// to date here.
void LoginScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_scroll->setGeometry(rect());
    // cardWidthFor speaks of the visible face, so the shadow room is added on both sides.
    m_card->setFixedWidth(cardWidthFor(width()) + 2 * NeuPaint::shadowExtent(6));
    m_logo->setMaxBox(logoBoxFor(width()));
    m_help->adjustSize();
    // Sits 14 px from the top and right edges; adjustSize must come first, because the position
    // depends on the button's width.
    m_help->move(width() - 14 - m_help->width(), 14);
    m_help->raise();
    if (m_blur)
        m_blur->setGeometry(rect());
}

void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool dark = TesmorTokens::isDark(this);
    TesmorSoftBackground::paint(p, rect(), dark, std::min(width(), height()));
    // Child widgets paint after their parent, so this veil tints the background and leaves the
    // card on top untouched.
    if (const int alpha = veilAlpha(); alpha > 0) {
        QColor c = TesmorMaterialTheme::scheme(dark).surface;
        c.setAlpha(alpha);
        p.fillRect(rect(), c);
    }
}

QCoro::Task<void> LoginScreen::_openSupport()
{
    // Nobody is signed in yet: the dialog offers a fixed name to start from.
    try {
        // Nothing of the screen is used after this await, so no check for its survival is needed
        // here.
        co_await SupportDialog::open(m_supportApi, m_updates, QPointer<QWidget>(this),
                                     ShellSettings::loginSupportUserName());
    } catch (const std::exception &e) {
        qDebug().noquote() << "support dialog:" << e.what();
    }
}

// ---------------------------------------------------------------------------
// Password reset by mail

QUrl LoginScreen::resetMailUrl(const QString &username)
{
    // The empty entries become blank lines once joined; a mail body in a mailto link separates its
    // lines with CR LF.
    const QString body = QStringList{QStringLiteral("Pozdrav,"), QString(),
                                     QStringLiteral("Molim reset lozinke za korisničko ime: ") + username, QString(),
                                     QStringLiteral("Hvala.")}
                             .join(QStringLiteral("\r\n"));
    // The values are encoded one by one, so characters with a meaning in the query stay part of
    // the text: a user name "a&b" becomes "a%26b" instead of starting a new field.
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(QStringLiteral("Tesmor — zahtjev za reset lozinke")) +
                             "&body=" + QUrl::toPercentEncoding(body);
    // The @ of the address is exempt from encoding. The text is already encoded, so it is parsed
    // as such, and strict mode yields an invalid URL instead of repairing it, which _openResetMail
    // checks for.
    return QUrl::fromEncoded("mailto:" + QUrl::toPercentEncoding(ShellSettings::supportEmail(), "@") + "?" + query,
                             QUrl::StrictMode);
}

bool LoginScreen::_openResetMail(const QString &username)
{
    try {
        const QUrl url = resetMailUrl(username);
        if (!url.isValid())
            return false;
        // True means that the desktop took the link; the mail itself is still for the user to
        // send.
        return QDesktopServices::openUrl(url);
    } catch (...) {
        tesmor::logCaught("password reset e-mail");
        return false;
    }
}

// Builds the dialog, waits for its answer and then opens the mail. The user name travels through
// the shared result, because the dialog's widgets need not exist once the await is over.
QCoro::Task<void> LoginScreen::_showForgotPasswordDialog()
{
    QPointer<LoginScreen> self(this);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *text = new QLabel(QStringLiteral("Unesi korisničko ime. Otvorit će se mail prema IT-u s popunjenim zahtjevom."));
    text->setWordWrap(true);
    text->setFont(TesmorMaterialTheme::font(14));
    col->addWidget(text);
    // Shared between the copies of submit held by the callbacks and this coroutine, which reads it
    // at the end.
    auto result = std::make_shared<QString>();
    QLabel *errText = nullptr;
    const TesmorColorScheme scheme = TesmorMaterialTheme::scheme(TesmorTokens::isDark(this));
    QWidget *pill = loginPill(QStringLiteral("error_outline"), scheme.error, scheme.onSurface, QString(), &errText);
    // The field's and the pill's faces line up a little inside the text,
    // which leaves their shadows room within the dialog's body.
    auto *faces = new QVBoxLayout;
    faces->setContentsMargins(kDialogFaceInset, 0, kDialogFaceInset, 0);
    faces->setSpacing(12);
    QWidget *err = new FaceSlot(pill, even(static_cast<NeuSurface *>(pill)->shadowExtent()), body);
    // Hides the pill too, through FaceSlot::setVisible; submit shows both again when the name is
    // missing.
    err->hide();
    TesmorNeuTextFieldParams fp;
    fp.hint = QStringLiteral("Korisničko ime");
    fp.icon = QStringLiteral("person");
    fp.textInputAction = TesmorInputAction::done;
    fp.autofillHints = {QStringLiteral("username")};
    auto *field = new TesmorNeuTextField(fp);
    // Starts with what was typed on the login screen, so the name need not be entered twice.
    field->setText(tesmor::trim(m_user->text()));
    // An empty name shows the error and keeps the dialog open. Otherwise the name is stored before
    // the dialog is finished, since finishing it lets the waiting coroutine go on and read it.
    auto submit = [field, err, errText, result] {
        const QString t = tesmor::trim(field->text());
        if (t.isEmpty()) {
            errText->setText(QStringLiteral("Unesi korisničko ime"));
            err->show();
            return;
        }
        *result = t;
        field->clearFocus();
        if (NeuModalOverlay *o = neuCurrentDialog())
            o->finish(NeuModalOverlay::True);
    };
    // submit captures the field, so these callbacks can be added only after the field exists, and
    // setParams hands them over.
    fp.onSubmitted = [submit](const QString &) { submit(); };
    fp.onChanged = [err](const QString &) { err->hide(); };
    field->setParams(fp);
    faces->addWidget(new FaceSlot(field, fieldShadowRoom(field), body));
    faces->addWidget(err);
    pill->raise(); // above the field's empty margins
    col->addLayout(faces);

    auto *cancel = new NeuSoftButton(NeuSoftButton::Params{
        .label = QStringLiteral("Odustani"), .strokeBorder = true, .onPressed = [] {
            if (NeuModalOverlay *o = neuCurrentDialog())
                o->finish(NeuModalOverlay::False);
        }});
    const QColor accent = TesmorTokens::accent(this);
    // Runs the same submit as Enter in the field, so both ways check the name alike.
    auto *send = new NeuSoftButton(NeuSoftButton::Params{.label = QStringLiteral("Pošalji zahtjev"),
                                                         .fg = accent,
                                                         .strokeBorder = true,
                                                         .fill = TesmorTokens::tint(this, accent, 26, 20),
                                                         .onPressed = submit});
    NeuDialog::Params dp;
    dp.title = QStringLiteral("Reset lozinke");
    dp.icon = QStringLiteral("lock_reset");
    dp.type = NeuDialogType::info;
    dp.body = body;
    dp.actions = {cancel, send};
    dp.maxWidth = 520;
    dp.closeResult = false;
    dp.defaultAction = send;
    const auto answer = co_await showNeuDialogModal(this, new NeuDialog(dp));
    if (!self)
        co_return;
    // No answer counts as a cancel, and a blank name opens no mail.
    if (answer.value_or(false) && !tesmor::isBlank(*result)) {
        // The message is set only if the mail could not be opened and the screen still exists
        // after the call.
        if (!_openResetMail(tesmor::trim(*result)) && self)
            setMessage(QStringLiteral("Ne mogu otvoriti mail aplikaciju"));
    }
}
