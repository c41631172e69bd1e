#include "glavni.h"

#include "apk_qr_dialog.h"
#include "app_version_check.h"
#include "core/api/api_exception.h"
#include "core/support/support_api.h"
#include "support_dialog.h"
#include "db/app_info_service.h"
#include "models/app_version.h"
#include "app/di.h"
#include "app/root/home_navigator.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/focus_keeper.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/company_logo_view.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_pressable.h"
#include "app/widgets/tesmor_soft_background.h"
#include "app/widgets/tab_order.h"
#include "core/company/company_logo_loader.h"
#include "core/preferences.h"
#include "core/shell/app_notices.h"
#include "core/stock/stock_api.h"
#include "db/auth_service.h"
#include "nav_rail_widget.h"
#include "screen_table.h"
#include "shell_settings.h"
#include "utils/text_utils.h"
#include "utils/coro_utils.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// Text of the navigation panel in the on-surface colour with a fixed alpha,
// read when painted, so a theme switch recolours it. One line cut with an
// ellipsis (a long user name must not push the logout button out of the
// panel), or wrapped when asked.
class MainPanelText : public QWidget
{
public:
    MainPanelText(const QString &text, double px, int weight, int alpha, bool wrap = false)
        : m_text(text), m_font(TesmorMaterialTheme::font(px, weight)), m_alpha(alpha), m_wrap(wrap)
    {
        setSizePolicy(QSizePolicy::Preferred, wrap ? QSizePolicy::Minimum : QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(m_font);
        return {fm.horizontalAdvance(m_text) + 1, fm.height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(m_font).height()}; }
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int w) const override
    {
        const QFontMetrics fm(m_font);
        return m_wrap ? fm.boundingRect(QRect(0, 0, std::max(1, w), 10000), Qt::TextWordWrap, m_text).height()
                      : fm.height();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor color = tesmor::ui::onSurface(this, m_alpha);
        if (m_wrap) {
            p.setFont(m_font);
            p.setPen(color);
            p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
        } else {
            tesmor::ui::drawElided(p, rect(), m_text, m_font, color);
        }
    }

private:
    QString m_text;
    QFont m_font;
    int m_alpha;
    bool m_wrap;
};

namespace {

// The user's name under the brand: wide, it opens the Android app's link.
// Tab reaches it; a click opens it without taking the keyboard there.
class NameBlock : public TesmorPressable
{
public:
    NameBlock() { setTakesFocus(true, false); }
};

// The drawer: a scrim over the window with the navigation panel at the left.
class Drawer : public QWidget
{
public:
    Drawer(QWidget *parent, std::function<void()> onScrim) : QWidget(parent), m_onScrim(std::move(onScrim))
    {
        setAttribute(Qt::WA_StyledBackground, false);
        setFocusPolicy(Qt::ClickFocus);
    }
    QWidget *panelHost = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 82));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (panelHost && !panelHost->geometry().contains(e->position().toPoint()) && m_onScrim)
            m_onScrim();
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (panelHost)
            panelHost->setGeometry(0, 0, std::min(304, int(width() * 0.85)), height());
    }
    // Escape dismisses the drawer like a tap on the scrim, unless a control
    // inside it (the search field) used the key.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && m_onScrim) {
            m_onScrim();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    std::function<void()> m_onScrim;
};

// The drawer's panel: the soft background under the navigation panel.
class DrawerPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        TesmorSoftBackground::paint(p, rect(), TesmorTokens::isDark(this), std::min(width(), height()));
    }
};

// The APK link of the newest published version.
QCoro::Task<QString> publishedApkLink(AppInfoService &info)
{
    const std::optional<AppVersion> latest = co_await info.fetchLatestVersion();
    co_return (latest && latest->apkLink) ? tesmor::trim(*latest->apkLink) : QString();
}

// One second after the main screen opens: the post-install confirmation, then
// the version check. Both stay silent when the server cannot be reached.
QCoro::Task<void> runStartupChecks(QPointer<QWidget> screen, UpdateServices updates)
{
    if (!screen || !screen->isVisible())
        co_return;
    try {
        co_await checkPostInstallSuccess(screen, updates);
        if (!screen)
            co_return;
        co_await checkAppVersion(screen, updates);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Version check:" << exceptionText(e);
    }
}

} // namespace

MainScreen::MainScreen(AppServices &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("MainScreen"));
    AppInfoService *info = &services.appInfoService();
    apkLinkSource = [info] { return publishedApkLink(*info); };
    m_badgeTimer.setInterval(60 * 1000);
    connect(&m_badgeTimer, &QTimer::timeout, this, [this] { tesmor::fireAndForget(_refreshOrdersBadge(), "orders badge"); });
    // The outcome of work whose screen the user has left (an import), shown
    // over whatever screen is there now.
    connect(&services.notices(), &AppNotices::said, this, [this](const QString &text, bool isError, int ms) {
        showNeuSnackBar(this, text, isError ? NeuSnackType::error : NeuSnackType::success, ms);
    });

    // Content area.
    m_content = new QWidget;
    m_contentStack = new QStackedLayout(m_content);
    m_contentStack->setContentsMargins(0, 0, 0, 0);

    m_navPanel = _buildNavPanel();

    // Wide layout: panel slot at the left, content beside it.
    m_body = new QWidget;
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sideSlot = new QWidget;
    m_sideSlot->setFixedWidth(kPanelWidth);
    m_sideSlot->setObjectName(QLatin1String(kNeuSnackKeepClear)); // snack bars leave the rail's buttons free
    auto *sideCol = new QVBoxLayout(m_sideSlot);
    sideCol->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_sideSlot);
    row->addWidget(m_content, 1);

    auto *bg = new TesmorSoftBackground(m_body, this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(bg);

    // Narrow layout: a floating menu button and a drawer.
    auto *menu = new NeuSoftButton(NeuSoftButton::Params{.label = QStringLiteral("Meni"),
                                                         .icon = QStringLiteral("menu"),
                                                         .depth = 4,
                                                         .strokeBorder = true,
                                                         .tooltip = QStringLiteral("Otvori navigaciju"),
                                                         .onPressed = [this] { _openDrawer(); }},
                                   this);
    m_menuButton = menu;
    m_menuButton->hide();
    auto *drawer = new Drawer(this, [this] { _closeDrawer(); });
    drawer->panelHost = new DrawerPanel(drawer);
    auto *dcol = new QVBoxLayout(drawer->panelHost);
    dcol->setContentsMargins(0, 0, 0, 0);
    m_drawer = drawer;
    m_drawerPanel = drawer->panelHost;
    m_drawer->hide();

    // Start: logo, user, last screen, version; search filters at once.
    tesmor::fireAndForget(_loadCompanyLogo(), "main screen: logo");
    tesmor::fireAndForget(_loadUser(), "main screen: user");
    tesmor::fireAndForget(_loadLastScreen(), "main screen: last screen");
    tesmor::fireAndForget(_loadVersion(), "main screen: version");

    rebuild();
    applyLayout();
    showContent();
}

MainScreen::~MainScreen() { m_badgeTimer.stop(); }

bool MainScreen::drawerOpen() const { return m_drawer && m_drawer->isVisible(); }

// ---------------------------------------------------------------------------
// Start-up loads

QCoro::Task<void> MainScreen::_loadCompanyLogo()
{
    QPointer<MainScreen> self(this);
    const QByteArray bytes = co_await loadCompanyLogo(m_services.companyProfileStore());
    if (!self || bytes.isEmpty())
        co_return;
    m_companyLogo = bytes;
    _updateBrandBadge();
}

QCoro::Task<void> MainScreen::_loadUser()
{
    Preferences &p = m_services.preferences();
    m_userName = p.getString(QString::fromUtf8("ime_prezime")).value_or(QString::fromUtf8("Nepoznati korisnik"));
    const QString role = p.getString(QString::fromUtf8("role")).value_or(QString());
    m_admin = role == QLatin1String("admin");
    m_manager = role == QLatin1String("manager");
    rebuild();
    if (m_admin || m_manager) {
        tesmor::fireAndForget(_refreshOrdersBadge(), "orders badge");
        _startOrdersBadgeTimer();
    }
    co_return;
}

QCoro::Task<void> MainScreen::_loadLastScreen()
{
    QPointer<MainScreen> self(this);
    const auto last = m_services.preferences().getString(QString::fromUtf8("last_screen"));
    if (!last)
        co_return;
    m_selectedKey = *last;
    if (*last == QLatin1String("admin_orders"))
        co_await _resetOrdersBadge();
    if (!self)
        co_return;
    rebuild();
    showContent();
}

QCoro::Task<void> MainScreen::_loadVersion()
{
    const QString v = QApplication::applicationVersion();
    if (!v.isEmpty())
        m_version = v.section(QLatin1Char('+'), 0, 0);
    rebuild();
    co_return;
}

// ---------------------------------------------------------------------------
// Orders badge

void MainScreen::_startOrdersBadgeTimer()
{
    m_badgeTimer.stop();
    m_badgeTimer.start();
}

QCoro::Task<void> MainScreen::_refreshOrdersBadge()
{
    if (!m_admin && !m_manager)
        co_return;
    QPointer<MainScreen> self(this);
    const auto since = m_services.preferences().getString(QString::fromUtf8("admin_orders_last_seen"));
    // A count asked before the orders screen was opened would bring back
    // orders the user has just seen: such an answer is dropped.
    const int resetsBefore = m_badgeResets;
    try {
        const int count = co_await m_services.stockApi().fetchOrderAdminCount(since);
        if (!self || m_badgeResets != resetsBefore)
            co_return;
        m_ordersBadge = count;
        rebuild();
    } catch (...) {
        tesmor::logCaught("orders badge");
    }
}

QCoro::Task<void> MainScreen::_resetOrdersBadge()
{
    const QString now = QDateTime::currentDateTime().toString(QString::fromUtf8("yyyy-MM-ddTHH:mm:ss.zzz"));
    m_services.preferences().setString(QString::fromUtf8("admin_orders_last_seen"), now);
    ++m_badgeResets;
    m_ordersBadge = 0;
    rebuild();
    co_return;
}

// ---------------------------------------------------------------------------
// Selection

QCoro::Task<bool> MainScreen::_mayCloseShownEntry()
{
    if (m_askingLeave)
        co_return false;
    QPointer<PageStack> stack = m_cachedScreen;
    if (!stack)
        co_return true;
    QPointer<MainScreen> self(this);
    m_askingLeave = true;
    const bool leave = co_await stack->askLeave();
    if (!self)
        co_return false;
    m_askingLeave = false;
    co_return leave;
}

QCoro::Task<void> MainScreen::_selectScreen(QString key, bool closeDrawer)
{
    QPointer<MainScreen> self(this);
    // Another entry closes the shown one: its pages with unsaved work ask first.
    if (rail::currentScreenKey(key, m_admin, m_manager) != m_cachedScreenKey) {
        const bool leave = co_await _mayCloseShownEntry();
        if (!self)
            co_return;
        if (!leave) {
            m_focusNextScreen = false;
            rebuild(); // the rail shows the entry that stays
            co_return;
        }
    }
    m_services.preferences().setString(QString::fromUtf8("last_screen"), key);
    if (key == QLatin1String("admin_orders"))
        co_await _resetOrdersBadge();
    if (!self)
        co_return;
    m_selectedKey = key;
    rebuild();
    showContent();
    if (closeDrawer && drawerOpen())
        _closeDrawer();
    // A screen opened from the keyboard takes it on its first control, so
    // Tab and typing act on what the user now sees.
    if (std::exchange(m_focusNextScreen, false) && m_cachedScreen) {
        QWidget *page = m_cachedScreen->top();
        if (QWidget *first = PageStack::firstControl(page))
            first->setFocus(Qt::TabFocusReason);
        else if (page)
            page->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *MainScreen::_screenFor(const QString &key)
{
    QPointer<MainScreen> self(this);
    // Later, from the event loop: the asking screen goes with the selection,
    // and must not be deleted inside its own button's handler.
    const auto selectRail = [self](const QString &railKey) {
        QTimer::singleShot(0, self.data(), [self, railKey] {
            if (self)
                tesmor::fireAndForget(self->_selectScreen(railKey, self->m_narrow), "main screen: select from a screen");
        });
    };
    return makeScreen(rail::resolveScreenKey(key, m_admin, m_manager), m_services, selectRail);
}

QWidget *MainScreen::shownScreen() const { return m_cachedScreen ? m_cachedScreen->root() : nullptr; }

QString MainScreen::_currentScreenKey() const { return rail::currentScreenKey(m_selectedKey, m_admin, m_manager); }

QWidget *MainScreen::_currentScreenWidget()
{
    const QString key = _currentScreenKey();
    if (m_cachedScreen && m_cachedScreenKey == key)
        return m_cachedScreen;
    // Each entry's screen sits at the bottom of its own page stack, so the
    // detail screens it opens go back to it as it was left.
    m_cachedScreen = new PageStack(_screenFor(m_selectedKey));
    m_cachedScreenKey = key;
    return m_cachedScreen;
}

QString MainScreen::_titleForSelected(const QList<RailEntry> &rows) const
{
    return rail::titleForSelected(rows, m_selectedKey);
}

QList<RailEntry> MainScreen::_railEntries() const { return rail::entries(m_admin, m_manager, m_searchText); }

void MainScreen::showContent()
{
    QWidget *before = m_cachedScreen;
    const QString beforeKey = m_cachedScreenKey;
    QWidget *screen = _currentScreenWidget();
    if (screen == before && m_contentStack->indexOf(screen) >= 0)
        return;

    // Cross-fade: the old screen's picture fades out above the new one.
    QPixmap oldShot;
    if (before && before->isVisible() && beforeKey != m_cachedScreenKey)
        oldShot = before->grab();
    m_contentStack->addWidget(screen);
    m_contentStack->setCurrentWidget(screen);
    if (before && before != screen) {
        m_contentStack->removeWidget(before);
        before->deleteLater();
    }
    if (!oldShot.isNull() && isVisible()) {
        auto *ghost = new QLabel(m_content);
        ghost->setPixmap(oldShot);
        ghost->setGeometry(m_content->rect());
        ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *fx = new QGraphicsOpacityEffect(ghost);
        ghost->setGraphicsEffect(fx);
        ghost->show();
        ghost->raise();
        auto *anim = new QPropertyAnimation(fx, "opacity", ghost);
        anim->setDuration(220);
        anim->setStartValue(1.0);
        anim->setEndValue(0.0);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(anim, &QPropertyAnimation::finished, ghost, &QObject::deleteLater);
        anim->start();
    }
    emit screenChanged(m_cachedScreenKey);
}

// ---------------------------------------------------------------------------
// Logout

QCoro::Task<void> MainScreen::_logout()
{
    QPointer<MainScreen> self(this);
    const bool leave = co_await _mayCloseShownEntry();
    if (!self || !leave)
        co_return;
    co_await m_services.authService().logout();
    if (!self)
        co_return;
    m_badgeTimer.stop();
    if (HomeNavigator *nav = HomeNavigator::of(this))
        nav->showLoginScreen(this);
}

QCoro::Task<void> MainScreen::_logoutFromNav(bool closeDrawer)
{
    if (closeDrawer && drawerOpen())
        _closeDrawer();
    co_await _logout();
}

// ---------------------------------------------------------------------------
// Drawer and layout

void MainScreen::_openDrawer()
{
    if (!m_narrow)
        return;
    m_drawer->setGeometry(rect());
    m_drawer->show();
    m_drawer->raise();
    // The keys go to the drawer, not to the screen behind its scrim.
    m_drawer->setFocus(Qt::PopupFocusReason);
    rebuild();
}

void MainScreen::_closeDrawer()
{
    if (m_drawer)
        m_drawer->hide();
    rebuild();
}

void MainScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // One second after the screen opens, not after it was built: after a
    // sign-in it is built behind the login transition, and a banner shown
    // before the hand-over would end up under the screen.
    if (m_startupChecksScheduled)
        return;
    m_startupChecksScheduled = true;
    QTimer::singleShot(1000, this, [this] {
        tesmor::fireAndForget(runStartupChecks(QPointer<QWidget>(this), UpdateServices::of(m_services)),
                              "start-up checks");
    });
}

void MainScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    applyLayout();
}

void MainScreen::applyLayout()
{
    const bool narrow = width() < kNarrowBelow;
    const bool changed = narrow != m_narrow || !m_navPanel->parentWidget();
    m_narrow = narrow;
    if (changed) {
        if (narrow) {
            m_drawerPanel->layout()->addWidget(m_navPanel);
            m_sideSlot->hide();
        } else {
            m_drawer->hide();
            m_sideSlot->layout()->addWidget(m_navPanel);
            m_sideSlot->show();
        }
        m_navPanel->show();
        rebuild();
    }
    m_menuButton->setVisible(narrow);
    if (narrow)
        m_menuButton->adjustSize();
    // The content starts below the floating menu button, which would
    // otherwise cover the start of every screen's header.
    const int menuRoom = narrow ? 12 + m_menuButton->height() : 0;
    if (m_body->layout()->contentsMargins().top() != menuRoom)
        m_body->layout()->setContentsMargins(0, menuRoom, 0, 0);
    if (narrow) {
        m_menuButton->move(12, 12);
        m_menuButton->raise();
        if (m_drawer->isVisible()) {
            m_drawer->setGeometry(rect());
            m_drawer->raise();
        }
    }
}

// ---------------------------------------------------------------------------
// The navigation panel

QWidget *MainScreen::_brandBadge()
{
    if (!m_companyLogo.isEmpty()) {
        auto *logo = new CompanyLogoView;
        logo->setObjectName(QStringLiteral("companyLogo"));
        logo->setMaxBox(QSize(80, 80));
        logo->setGrowToFit(true);
        if (logo->setImageBytes(m_companyLogo))
            return logo;
        delete logo; // bytes that are no image keep the placeholder
    }
    return new NeuIconBox(NeuIconBox::Params{.icon = QStringLiteral("grid_view"),
                                             .size = 40,
                                             .iconSize = 25,
                                             .corner = 12,
                                             .borderWidth = 0});
}

QWidget *MainScreen::_buildNavPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("navPanel"));
    // An outcome on a screen never leaves the keyboard here, one Tab from
    // sign-out: only the user's own Tab or click brings it.
    focusEntersOnlyByUser(panel);
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(12, 12, 12, 10);
    col->setSpacing(10);

    // Drawer bar.
    m_drawerBar = new QWidget;
    m_drawerBar->setFixedHeight(52);
    auto *bar = new QHBoxLayout(m_drawerBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(new NeuIconAction(QStringLiteral("menu_open"), QString(), [this] { _closeDrawer(); }, 40));
    m_drawerTitle = new MainPanelText(QStringLiteral("Tesmor"), 15, 600, 230);
    bar->addWidget(m_drawerTitle, 1);
    col->addWidget(m_drawerBar);

    // Brand row.
    auto *brand = new QHBoxLayout;
    brand->setSpacing(10);
    m_brandSlot = new QWidget;
    auto *slot = new QHBoxLayout(m_brandSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    brand->addWidget(m_brandSlot);
    _updateBrandBadge();
    m_nameBlock = new NameBlock;
    m_nameBlock->setObjectName(QStringLiteral("nameBlock"));
    auto *names = new QVBoxLayout(m_nameBlock);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(0);
    m_nameLabel = new MainPanelText(QStringLiteral("Tesmor"), 14.5, 600, 230);
    names->addWidget(m_nameLabel);
    names->addWidget(new MainPanelText(QStringLiteral("Tesmor"), 11.5, 400, 150));
    brand->addWidget(m_nameBlock, 1);
    auto *logout = new QToolButton;
    m_logoutButton = logout;
    logout->setAutoRaise(true);
    logout->setCursor(Qt::PointingHandCursor);
    logout->setToolTip(QStringLiteral("Odjavi"));
    _paintLogoutIcon();
    logout->setIconSize(QSize(22, 22));
    logout->setObjectName(QStringLiteral("logoutButton"));
    // Space or Enter here signs out at once: the keyboard reaches it only
    // when the user goes there.
    focusOnlyByUser(logout);
    connect(logout, &QToolButton::clicked, this, [this] {
        if (m_narrow)
            tesmor::fireAndForget(_logoutFromNav(true), "sign-out");
        else
            tesmor::fireAndForget(_logout(), "sign-out");
    });
    brand->addWidget(logout);
    col->addLayout(brand);

    // Search.
    NeuFieldParams sp;
    sp.icon = QStringLiteral("search");
    sp.hint = QStringLiteral("Pretraži");
    sp.showLabel = false;
    sp.corner = 16;
    // In the rail's size, so every rail label typed in whole shows whole
    // beside the clear button.
    sp.fontSize = 13;
    // Enter opens the one entry a search left, or goes to the first of its hits.
    sp.onEditingComplete = [this] {
        if (!m_rail || tesmor::isBlank(m_searchText))
            return;
        m_focusNextScreen = true;
        if (m_rail->openSingleHit() != GroupedRail::SearchHit::Opened)
            m_focusNextScreen = false;
    };
    m_search = new NeuSearchField(sp);
    // Every change of the text filters the rail, typed or set (the clear button).
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, &MainScreen::_onSearchText);
    col->addWidget(m_search);

    // Rail in a flat well.
    m_rail = new GroupedRail;
    NeuStyle well;
    well.color = TesmorNeuTheme::of(nullptr).baseColor;
    well.depth = 0;
    well.border = NeuBorder{true, TesmorTokens::stroke(nullptr), 1};
    well.setCorner(16);
    auto *wellSurface = new NeuSurface(well);
    wellSurface->setStyleFunction([](const QWidget *self) {
        NeuStyle s;
        s.color = TesmorNeuTheme::of(self).baseColor;
        s.depth = 0;
        s.border = NeuBorder{true, TesmorTokens::stroke(self), 1};
        s.setCorner(16);
        return s;
    });
    wellSurface->setChild(m_rail);
    col->addWidget(wellSurface, 1);

    // Support: the request goes to the server, else to the mail program.
    NeuSoftButton::Params support{.label = QStringLiteral("Podrška"),
                                  .icon = QStringLiteral("support_agent"),
                                  .strokeBorder = true};
    support.onPressed = [this] {
        if (m_narrow && drawerOpen())
            _closeDrawer();
        tesmor::fireAndForget(SupportDialog::open(m_services.supportApi(), UpdateServices::of(m_services),
                                                  QPointer<QWidget>(this), m_userName),
                              "support dialog");
    };
    col->addWidget(new NeuSoftButton(support));

    m_versionLabel = new MainPanelText(QString(), 11, 400, 140, /*wrap=*/true);
    col->addWidget(m_versionLabel);
    // Parts of the panel are made after it (the search field's clear button
    // once something is typed, the rail's rows on every search) and would
    // join the window's Tab order at its end, after the support button.
    orderTabsOnTab(panel);
    return panel;
}

void MainScreen::_onSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    const bool hadText = !tesmor::trim(m_searchText).isEmpty();
    m_searchText = text;
    const bool hasText = !tesmor::trim(text).isEmpty();
    if (hadText != hasText) {
        NeuFieldParams np = m_search->params();
        np.suffix = hasText ? new NeuIconAction(QStringLiteral("close"), QString(),
                                                [this] { m_search->setText(QString()); }, 28)
                            : nullptr;
        m_search->setParams(np);
    }
    rebuild();
}

void MainScreen::_updateBrandBadge()
{
    if (m_brandBadge) {
        m_brandSlot->layout()->removeWidget(m_brandBadge);
        delete m_brandBadge;
    }
    m_brandBadge = _brandBadge();
    m_brandSlot->layout()->addWidget(m_brandBadge);
}

void MainScreen::rebuild()
{
    if (!m_rail)
        return;
    const QList<RailEntry> rows = _railEntries();
    m_rail->setState(
        rows, m_selectedKey,
        [this](const QString &key) { return key == QLatin1String("admin_orders") ? m_ordersBadge : 0; },
        [this](const QString &key) { tesmor::fireAndForget(_selectScreen(key, m_narrow), "main screen: select"); },
        !tesmor::isBlank(m_searchText));
    m_nameLabel->setText(m_userName.isEmpty() ? QStringLiteral("Tesmor") : m_userName);
    // Wide, the name opens the Android app's link (a click, Space or Enter).
    if (m_narrow)
        m_nameBlock->setOnPressed({});
    else
        m_nameBlock->setOnPressed([this] { tesmor::fireAndForget(_showApkQrDialog(), "APK link dialog"); });
    m_nameBlock->setToolTip(m_narrow ? QString() : QStringLiteral("Skeniraj za Android"));
    m_drawerBar->setVisible(m_narrow);
    m_drawerTitle->setText(_titleForSelected(rows));
    m_versionLabel->setText(QStringLiteral("v") + m_version + QStringLiteral(" • ") + ShellSettings::supportEmail());
}

void MainScreen::_paintLogoutIcon()
{
    if (m_logoutButton)
        m_logoutButton->setIcon(
            TesmorIcons::icon(QStringLiteral("logout"), TesmorMaterialTheme::scheme(TesmorTokens::isDark(this)).error, 22));
}

void MainScreen::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange)
        _paintLogoutIcon();
}


QCoro::Task<void> MainScreen::_showApkQrDialog()
{
    QPointer<MainScreen> self(this);
    QString link;
    try {
        // The task is a named local: g++ 12 destroys a temporary inside a
        // conditional co_await twice (heap corruption).
        if (apkLinkSource) {
            QCoro::Task<QString> fetch = apkLinkSource();
            link = co_await std::move(fetch);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "APK link:" << e.what();
        co_return;
    }
    if (!self)
        co_return;
    link = normalizeDropboxLink(link);
    if (link.isEmpty()) {
        showNeuSnackBar(this, QStringLiteral("APK link nije postavljen."), NeuSnackType::warning);
        co_return;
    }
    showApkQrDialog(this, link);
}
