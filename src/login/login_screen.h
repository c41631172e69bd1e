#pragma once
#include "app_version_check.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>

class AuthService;
class CompanyLogoView;
class CompanyProfileStore;
class LoginButton;
class OneShotTimer;
class QPushButton;
class QLabel;
class QUrl;
class QScrollArea;
class QVBoxLayout;
class SupportApi;
class TesmorNeuPasswordField;
class TesmorNeuTextField;

// The first screen of a user who is not signed in: user name and password,
// validation, the Caps Lock hint, the reset-mail request and the animated
// hand-over to the main screen.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    // Signs in through `auth`; the logo comes from `profile`, the support
    // dialog sends through `supportApi` and checks the version with `updates`.
    LoginScreen(AuthService &auth, SupportApi &supportApi, CompanyProfileStore &profile, UpdateServices updates,
                QWidget *parent = nullptr);
    ~LoginScreen() override;

    // ---- State, readable by tests.
    bool isBusy() const { return m_busy; }
    QString message() const { return m_message; }
    // What the error pill shows: the message, and under it the wait the
    // server named before the next try, counted down ("Sljedeći pokušaj
    // moguć je za 2 s"), which typing does not take away.
    QString shownMessage() const;
    TesmorNeuTextField *userField() const { return m_user; }
    TesmorNeuPasswordField *passwordField() const { return m_pass; }
    bool capsHintShown() const;
    bool tipShown() const;
    QString footerText() const;
    static int cardWidthFor(int windowWidth);
    // The largest box the logo may take at this window width.
    static QSize logoBoxFor(int windowWidth);
    CompanyLogoView *logoView() const { return m_logo; }
    LoginButton *loginButton() const { return m_button; }
    QPushButton *supportLink() const { return m_support; }
    // The card itself (its face sets the width of the fields and the button).
    QWidget *card() const { return m_card; }
    // The layer that takes every press while a login runs; nullptr when idle.
    QWidget *busyShield() const { return m_blur; }
    // The alpha (of 255) of the veil over the background: a field has focus,
    // a login runs.
    int veilAlpha() const;

    // The timer that counts the wait down a second at a time (a precise real
    // one by default); tests move its time by hand.
    void setWaitTimer(std::unique_ptr<OneShotTimer> timer);

    // ---- Behaviour.
    QCoro::Task<void> _loadCompanyLogo();
    bool _validate();
    QCoro::Task<void> _login();
    void _clearError();
    QCoro::Task<void> _showForgotPasswordDialog();
    static bool _openResetMail(const QString &username);
    static QUrl resetMailUrl(const QString &username);
    // The support request dialog, for a user who cannot sign in.
    QCoro::Task<void> _openSupport();

signals:
    // Signed in: the main screen is taking over.
    void loggedIn();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void refresh();
    void setMessage(const QString &m);
    void handOver();
    bool anyFieldFocused() const;
    void rereadCapsLock();
    void startWait(std::chrono::milliseconds wait);
    void waitTick();

    AuthService &m_auth;
    SupportApi &m_supportApi;
    CompanyProfileStore &m_profile;
    UpdateServices m_updates;
    bool m_busy = false;
    QString m_message;
    // Whole seconds of the server's wait still to count, and the timer that
    // counts them.
    qint64 m_waitSeconds = 0;
    std::unique_ptr<OneShotTimer> m_waitTimer;
    bool m_capsOn = false;
    QString m_versionLabel;

    QWidget *m_card = nullptr;
    CompanyLogoView *m_logo = nullptr;
    QScrollArea *m_scroll = nullptr;
    TesmorNeuTextField *m_user = nullptr;
    TesmorNeuPasswordField *m_pass = nullptr;
    QWidget *m_capsPill = nullptr;
    QWidget *m_capsSlot = nullptr;
    QLabel *m_tip = nullptr;
    QWidget *m_errorPill = nullptr;
    QWidget *m_errorSlot = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_cardHolder = nullptr;
    LoginButton *m_button = nullptr;
    QPushButton *m_support = nullptr;
    QWidget *m_forgot = nullptr;
    QLabel *m_footer = nullptr;
    QWidget *m_help = nullptr;
    QWidget *m_blur = nullptr;
};
