#include "login/login_screen.h"

#include "app/di.h"
#include "app/tesmor_app.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/company_logo_view.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_neu_text_field.h"
#include "app/widgets/tesmor_soft_background.h"
#include "core/company/company_logo_loader.h"
#include "db/auth_service.h"
#include "glavni.h"
#include "login/caps_lock.h"
#include "login/login_transition.h"
#include "shell_settings.h"
#include "utils/text_utils.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QDesktopServices>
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
QWidget *loginPill(const QString &icon, const QColor &iconColor, const QString &text, QLabel **textOut)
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
    h->addWidget(t, 1);
    if (textOut)
        *textOut = t;
    auto *s = new NeuSurface;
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

// Swallows every press while a login runs, over a light blur of the screen.
class BusyVeil : public QWidget
{
public:
    using QWidget::QWidget;
    QPixmap shot;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!shot.isNull()) {
            QImage img = shot.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            NeuPaint::blur(img, 3);
            p.drawImage(rect(), img);
        }
    }
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {}
};

} // namespace

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginScreen"));
    setFocusPolicy(Qt::StrongFocus);

    const QString v = QApplication::applicationVersion();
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
    pageCol->setContentsMargins(16, 20, 16, 20);
    pageCol->addStretch();

    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    m_logo = new CompanyLogoView;
    m_logo->setObjectName(QStringLiteral("companyLogo"));
    m_logo->setCornerRadius(12);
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
    up.onChanged = [this](const QString &) {
        _clearError();
        refresh();
    };
    m_user = new TesmorNeuTextField(up);
    m_user->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    col->addSpacing(-30);
    col->addWidget(m_user);
    col->addSpacing(-50);

    TesmorNeuPasswordFieldParams pp;
    pp.hint = QStringLiteral("Lozinka");
    pp.textInputAction = TesmorInputAction::done;
    pp.onSubmitted = [this](const QString &) { _login(); };
    pp.onChanged = [this](const QString &) {
        _clearError();
        refresh();
    };
    m_pass = new TesmorNeuPasswordField(pp);
    m_pass->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    col->addWidget(m_pass);
    col->addSpacing(-40);
    up.nextFocus = m_pass->lineEdit();
    m_user->setParams(up);

    const QColor on = TesmorMaterialTheme::scheme(TesmorTokens::isDark(nullptr)).onSurface;
    m_capsPill = loginPill(QStringLiteral("keyboard_capslock"), tesmor::withAlpha(on, 180),
                           QStringLiteral("Caps Lock je uključen"), nullptr);
    col->addWidget(m_capsPill);

    m_tip = centred(QStringLiteral("Savjet: na desktopu možeš pritisnuti Enter za prijavu."), 12.5, 400, 150);
    col->addWidget(m_tip);

    m_errorPill = loginPill(QStringLiteral("error_outline"),
                            TesmorMaterialTheme::scheme(TesmorTokens::isDark(nullptr)).error, QString(), &m_errorText);
    m_errorPill->setObjectName(QStringLiteral("errorPill"));
    col->addWidget(m_errorPill);

    m_buttonSlot = new QVBoxLayout;
    m_buttonSlot->setContentsMargins(0, 4, 0, 0);
    col->addLayout(m_buttonSlot);

    col->addWidget(centred(QStringLiteral("Esc: očisti poruku • Enter: prijava"), 12, 400, 140));

    auto *forgot = new QPushButton(QStringLiteral("Zaboravljena lozinka?"));
    forgot->setFlat(true);
    forgot->setCursor(Qt::PointingHandCursor);
    QFont ff = TesmorMaterialTheme::font(13, 500);
    ff.setUnderline(true);
    forgot->setFont(ff);
    forgot->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    connect(forgot, &QPushButton::clicked, this, [this] { _showForgotPasswordDialog(); });
    m_forgot = forgot;
    col->addWidget(forgot, 0, Qt::AlignHCenter);

    m_footer = centred(QString(), 12, 400, 150);
    col->addWidget(m_footer);
    auto *support = centred(QStringLiteral("Podrška: ") + ShellSettings::supportEmail(), 12, 400, 150);
    QFont sf = support->font();
    sf.setUnderline(true);
    support->setFont(sf);
    col->addWidget(support);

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
    static_cast<NeuSurface *>(m_card)->setPadding(QMargins(22, 22, 22, 18));
    static_cast<NeuSurface *>(m_card)->setChild(content);
    pageCol->addWidget(m_card, 0, Qt::AlignHCenter);
    pageCol->addStretch();
    m_scroll->setWidget(page);

    m_help = new HelpActionButton(QStringLiteral("Prijava u Tesmor"), QStringLiteral("Prijava"), false, this);

    m_user->lineEdit()->installEventFilter(this);
    m_pass->lineEdit()->installEventFilter(this);

    rebuildButton();
    refresh();
    _loadCompanyLogo();
    QTimer::singleShot(0, this, [this] {
        if (m_user)
            m_user->lineEdit()->setFocus();
    });
}

int LoginScreen::cardWidthFor(int w)
{
    const int base = w >= 980 ? 520 : (w >= 520 ? 460 : w - 32);
    return std::clamp(base, 320, 560);
}

QSize LoginScreen::logoBoxFor(int w)
{
    // The desktop has no on-screen keyboard taking room at the bottom.
    const bool compact = w < 700;
    return QSize(compact ? int(std::clamp(w * 0.7, 170.0, 300.0)) : 420, compact ? 130 : 220);
}

QCoro::Task<void> LoginScreen::_loadCompanyLogo()
{
    QPointer<LoginScreen> self(this);
    AppServices *services = AppServices::current();
    if (!services)
        co_return;
    const QByteArray bytes = co_await loadCompanyLogo(services->companyProfileStore());
    if (!self || bytes.isEmpty())
        co_return;
    m_logo->setMaxBox(logoBoxFor(width()));
    m_logo->setVisible(m_logo->setImageBytes(bytes));
}

bool LoginScreen::anyFieldFocused() const
{
    return (m_user && m_user->lineEdit()->hasFocus()) || (m_pass && m_pass->lineEdit()->hasFocus());
}

bool LoginScreen::capsHintShown() const { return m_capsPill && !m_capsPill->isHidden(); }
bool LoginScreen::tipShown() const { return m_tip && !m_tip->isHidden(); }
QString LoginScreen::footerText() const { return m_footer ? m_footer->text() : QString(); }

void LoginScreen::refresh()
{
    const bool passFocused = m_pass && m_pass->lineEdit()->hasFocus();
    m_capsPill->setVisible(passFocused && m_capsOn);
    m_tip->setVisible(!m_busy && m_message.isEmpty() && tesmor::trim(m_user->text()).isEmpty() &&
                      m_pass->text().isEmpty());
    m_errorPill->setVisible(!m_message.isEmpty());
    m_errorText->setText(m_message);
    m_footer->setText(QStringLiteral("Tesmor ") + m_versionLabel + QStringLiteral(" • ") + ShellSettings::ownerLine());
    m_user->setEnabled(!m_busy);
    m_pass->setEnabled(!m_busy);
    m_forgot->setEnabled(!m_busy);
    // The card dims a little while a login runs (160 ms).
    auto *fx = qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect());
    const double target = m_busy ? 0.92 : 1.0;
    if (!fx && m_busy) {
        fx = new QGraphicsOpacityEffect(m_card);
        fx->setOpacity(1.0);
        m_card->setGraphicsEffect(fx);
    }
    if (fx && !qFuzzyCompare(fx->opacity(), target)) {
        auto *anim = new QPropertyAnimation(fx, "opacity", fx);
        anim->setDuration(160);
        anim->setEndValue(target);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    update();
}

void LoginScreen::rebuildButton()
{
    if (m_button) {
        m_buttonSlot->removeWidget(m_button);
        m_button->deleteLater();
    }
    NeuPrimaryButton::Params bp;
    bp.label = m_busy ? QStringLiteral("Provjeravam...") : QStringLiteral("Prijavi se");
    bp.icon = QStringLiteral("login");
    bp.loading = m_busy;
    if (!m_busy)
        bp.onPressed = [this] { _login(); };
    m_button = new NeuPrimaryButton(bp);
    m_buttonSlot->addWidget(m_button);
}

void LoginScreen::setMessage(const QString &m)
{
    m_message = m;
    refresh();
}

void LoginScreen::_clearError()
{
    if (!m_message.isEmpty())
        setMessage(QString());
}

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
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    m_message.clear();
    if (!_validate())
        co_return;
    m_busy = true;
    rebuildButton();
    refresh();
    // The blur that takes every press while the login runs.
    auto *veil = new BusyVeil(this);
    veil->shot = grab();
    veil->setGeometry(rect());
    veil->show();
    m_blur = veil;

    bool signedIn = false;
    bool refocusPassword = false;
    try {
        AppServices *s = AppServices::current();
        if (!s)
            throw std::runtime_error("no services");
        const auto user = co_await s->authService().login(tesmor::trim(m_user->text()), tesmor::trim(m_pass->text()));
        if (!self)
            co_return;
        if (!user) {
            setMessage(QStringLiteral("Neispravno korisničko ime ili lozinka"));
            refocusPassword = true;
        } else {
            signedIn = true;
            co_await QCoro::sleepFor(180ms);
            if (!self)
                co_return;
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "login:" << e.what();
        if (self)
            setMessage(QStringLiteral("Greška pri prijavi"));
    }
    if (!self)
        co_return;
    m_busy = false;
    if (m_blur) {
        m_blur->deleteLater();
        m_blur = nullptr;
    }
    if (signedIn) {
        emit loggedIn();
        handOver();
        co_return;
    }
    rebuildButton();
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
    TesmorApp *app = TesmorApp::instance();
    if (!app || app->home() != this)
        return;
    auto *main = new MainScreen;
    app->setHome(new LoginTransition(main, app->size()));
}

void LoginScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!m_busy)
            _login();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        _clearError();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool LoginScreen::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_user->lineEdit() || o == m_pass->lineEdit()) {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
            if (e->type() == QEvent::FocusIn && o == m_pass->lineEdit())
                m_capsOn = capsLockOn();
            QTimer::singleShot(0, this, [self = QPointer<LoginScreen>(this)] {
                if (self)
                    self->refresh();
            });
        } else if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == Qt::Key_CapsLock) {
                // The indicator changes after the key; read it once it has.
                QTimer::singleShot(30, this, [self = QPointer<LoginScreen>(this)] {
                    if (self) {
                        self->m_capsOn = capsLockOn();
                        self->refresh();
                    }
                });
            } else if (k->key() == Qt::Key_Escape) {
                _clearError();
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void LoginScreen::mousePressEvent(QMouseEvent *e)
{
    if (QWidget *f = QApplication::focusWidget(); f && (f == m_user->lineEdit() || f == m_pass->lineEdit()))
        setFocus();
    QWidget::mousePressEvent(e);
}

void LoginScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_scroll->setGeometry(rect());
    m_card->setFixedWidth(cardWidthFor(width()) + 2 * NeuPaint::shadowExtent(6));
    m_logo->setMaxBox(logoBoxFor(width()));
    m_help->adjustSize();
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
    const double veil = (anyFieldFocused() ? 0.10 : 0.0) + (m_busy ? 0.14 : 0.0);
    if (veil > 0) {
        QColor c = TesmorMaterialTheme::scheme(dark).surface;
        c.setAlpha(int(std::lround(255 * veil)));
        p.fillRect(rect(), c);
    }
}

// ---------------------------------------------------------------------------
// Password reset by mail

QUrl LoginScreen::resetMailUrl(const QString &username)
{
    const QString body = QStringList{QStringLiteral("Pozdrav,"), QString(),
                                     QStringLiteral("Molim reset lozinke za korisničko ime: ") + username, QString(),
                                     QStringLiteral("Hvala.")}
                             .join(QStringLiteral("\r\n"));
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(QStringLiteral("Tesmor — zahtjev za reset lozinke")) +
                             "&body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded("mailto:" + QUrl::toPercentEncoding(ShellSettings::supportEmail(), "@") + "?" + query,
                             QUrl::StrictMode);
}

bool LoginScreen::_openResetMail(const QString &username)
{
    try {
        const QUrl url = resetMailUrl(username);
        if (!url.isValid())
            return false;
        return QDesktopServices::openUrl(url);
    } catch (...) {
        return false;
    }
}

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
    auto result = std::make_shared<QString>();
    QLabel *errText = nullptr;
    QWidget *err = loginPill(QStringLiteral("error_outline"),
                             TesmorMaterialTheme::scheme(TesmorTokens::isDark(this)).error, QString(), &errText);
    err->hide();
    TesmorNeuTextFieldParams fp;
    fp.hint = QStringLiteral("Korisničko ime");
    fp.icon = QStringLiteral("person");
    fp.textInputAction = TesmorInputAction::done;
    fp.autofillHints = {QStringLiteral("username")};
    auto *field = new TesmorNeuTextField(fp);
    field->setText(tesmor::trim(m_user->text()));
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
    fp.onSubmitted = [submit](const QString &) { submit(); };
    fp.onChanged = [err](const QString &) { err->hide(); };
    field->setParams(fp);
    col->addWidget(field);
    col->addWidget(err);

    auto *cancel = new NeuSoftButton(NeuSoftButton::Params{
        .label = QStringLiteral("Odustani"), .strokeBorder = true, .onPressed = [] {
            if (NeuModalOverlay *o = neuCurrentDialog())
                o->finish(NeuModalOverlay::False);
        }});
    const QColor accent = TesmorTokens::accent(this);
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
    const auto answer = co_await showNeuDialogModal(this, new NeuDialog(dp));
    if (!self)
        co_return;
    if (answer.value_or(false) && !tesmor::isBlank(*result)) {
        if (!_openResetMail(tesmor::trim(*result)) && self)
            setMessage(QStringLiteral("Ne mogu otvoriti mail aplikaciju"));
    }
}
