#pragma once
#include "app/widgets/page_stack.h"
#include "core/shell/nav_rail.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class AppServices;
class GroupedRail;
class MainPanelText;
class QToolButton;
class TesmorPressable;
class NeuField;
class QLabel;
class QStackedLayout;

// What a signed-in user sees all day: the navigation panel (user, rail
// search, grouped rail, support, version) and the chosen feature screen. The
// feature screens come from the screen table, built over `services`.
class MainScreen : public QWidget
{
    Q_OBJECT
public:
    explicit MainScreen(AppServices &services, QWidget *parent = nullptr);
    ~MainScreen() override;

    static constexpr int kNarrowBelow = 980;
    static constexpr int kPanelWidth = 275;

    // ---- State, readable by tests.
    QString selectedKey() const { return m_selectedKey; }
    bool isAdmin() const { return m_admin; }
    bool isManager() const { return m_manager; }
    int ordersBadge() const { return m_ordersBadge; }
    QString userName() const { return m_userName; }
    QString searchText() const { return m_searchText; }
    QByteArray companyLogo() const { return m_companyLogo; }
    // The brand badge now shown: the company logo or the placeholder box.
    QWidget *brandBadge() const { return m_brandBadge; }
    bool isNarrow() const { return m_narrow; }
    bool drawerOpen() const;
    GroupedRail *rail() const { return m_rail; }
    NeuField *searchField() const { return m_search; }
    // The shown entry's own screen (the bottom of its page stack).
    QWidget *shownScreen() const;
    PageStack *shownStack() const { return m_cachedScreen; }

    // ---- Behaviour.
    QCoro::Task<void> _selectScreen(QString key, bool closeDrawer);
    QWidget *_screenFor(const QString &key);
    QWidget *_currentScreenWidget();
    QString _currentScreenKey() const;
    QString _titleForSelected(const QList<RailEntry> &rows) const;
    QList<RailEntry> _railEntries() const;

    QCoro::Task<void> _loadCompanyLogo();
    QCoro::Task<void> _loadUser();
    QCoro::Task<void> _loadLastScreen();
    QCoro::Task<void> _loadVersion();
    QCoro::Task<void> _refreshOrdersBadge();
    void _startOrdersBadgeTimer();
    QCoro::Task<void> _resetOrdersBadge();
    bool badgeTimerActive() const { return m_badgeTimer.isActive(); }

    // Asks the shown entry's pages with unsaved work whether they may go
    // (another entry, signing out); false keeps the entry as it is.
    QCoro::Task<bool> _mayCloseShownEntry();
    QCoro::Task<void> _logout();
    QCoro::Task<void> _logoutFromNav(bool closeDrawer);
    void _openDrawer();
    void _closeDrawer();
    QCoro::Task<void> _showApkQrDialog();

    // Where the APK link comes from (the latest published version); the
    // default knows no link yet.
    std::function<QCoro::Task<QString>()> apkLinkSource;

signals:
    // The feature screen in the content area changed.
    void screenChanged(const QString &screenKey);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void rebuild();
    void applyLayout();
    void showContent();
    QWidget *_buildNavPanel();
    QWidget *_brandBadge();
    void _updateBrandBadge();
    void _paintLogoutIcon();
    void _onSearchText(const QString &text);

    AppServices &m_services;
    QString m_selectedKey = QStringLiteral("daily");
    QString m_userName;
    bool m_admin = false, m_manager = false;
    int m_ordersBadge = 0;
    int m_badgeResets = 0; // counts _resetOrdersBadge, to drop answers asked before one
    QByteArray m_companyLogo;
    QString m_version = QString::fromUtf8("—");
    QTimer m_badgeTimer;
    bool m_startupChecksScheduled = false;
    QPointer<PageStack> m_cachedScreen;
    QString m_cachedScreenKey;
    QString m_searchText;
    bool m_narrow = false;
    // The next screen shown came from the keyboard (Enter in the search):
    // the keyboard goes on into it.
    bool m_focusNextScreen = false;
    bool m_askingLeave = false; // a leave question is open: further switches wait for it

    // Widgets.
    QWidget *m_body = nullptr;
    QWidget *m_sideSlot = nullptr;
    QWidget *m_content = nullptr;
    QStackedLayout *m_contentStack = nullptr;
    QWidget *m_navPanel = nullptr;
    QWidget *m_drawerBar = nullptr;
    MainPanelText *m_drawerTitle = nullptr;
    MainPanelText *m_nameLabel = nullptr;
    MainPanelText *m_versionLabel = nullptr;
    QToolButton *m_logoutButton = nullptr;
    NeuField *m_search = nullptr;
    GroupedRail *m_rail = nullptr;
    QWidget *m_menuButton = nullptr;
    QWidget *m_drawer = nullptr;      // scrim + panel holder
    QWidget *m_drawerPanel = nullptr; // panel host inside the drawer
    TesmorPressable *m_nameBlock = nullptr;
    QWidget *m_brandSlot = nullptr;
    QWidget *m_brandBadge = nullptr;
};
