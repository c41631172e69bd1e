#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include "app/widgets/neu_overlay.h"
#include <functional>
#include <optional>

class NeuModalOverlay;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class NeuPrimaryButton;
class NeuSoftButton;
class SupportApi;
struct UpdateServices;

// What the support dialog does outside itself: the server request, the mail
// fallbacks, the clipboard and the version check.
struct SupportDialogActions
{
    // Raises when the request could not be delivered.
    std::function<QCoro::Task<void>(std::optional<QString> appVersion, QString message, QString platform,
                                    std::optional<QString> userName)>
        send;
    std::function<QString(QString appVersion, QString message, QString platform, QString subject, QString userName)>
        buildPlainBody;
    std::function<bool(QString body)> openMailto;
    std::function<QCoro::Task<void>(QPointer<QWidget> context)> copyEmailFallback;
    // Empty: no check can be made.
    std::function<QCoro::Task<std::optional<bool>>(QPointer<QWidget> context)> checkVersion;
    // Default: the system clipboard.
    std::function<void(const QString &text)> copyToClipboard;
};

// The support request dialog: server first, then the mail program, then the
// support address on the clipboard.
class SupportDialog : public QWidget, public NeuModalCardKeys
{
    Q_OBJECT
public:
    // Opens the dialog over `context`'s window and completes when it closed:
    // requests go through `api`, the fallbacks through SupportMailService,
    // the version check through `updates`.
    static QCoro::Task<void> open(SupportApi &api, UpdateServices updates, QPointer<QWidget> context,
                                  QString defaultUserName);
    // The same with every outside action given (tests).
    static QCoro::Task<void> open(QPointer<QWidget> context, QString defaultUserName, SupportDialogActions actions,
                                  QString appVersion);
    // The dialog currently open (tests), nullptr when none.
    static SupportDialog *current();

    static QString _platform();

    QLineEdit *userField() const { return m_user; }
    QLineEdit *subjectField() const { return m_subject; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    NeuPrimaryButton *sendButton() const { return m_send; }
    NeuPrimaryButton *copyButton() const { return m_copy; }
    QWidget *versionRow() const { return m_versionRow; }
    QWidget *closeButton() const;
    QWidget *defaultControl() const override;
    QWidget *escapeControl() const override;
    QString shownMessage() const;     // "" when no message is shown
    QString checkResultText() const;  // "" when no line is shown
    bool isSending() const { return m_sending; }

    void doSend();
    void doCheckVersion();
    void doCopy();

private:
    SupportDialog(QPointer<QWidget> context, QString defaultUserName, SupportDialogActions actions, QString appVersion);
    QCoro::Task<void> sendTask();
    QCoro::Task<void> checkTask();
    void setMessage(const QString &m);
    void refresh();
    void close();

    QPointer<QWidget> m_context;
    SupportDialogActions m_actions;
    QString m_appVersion;
    QString m_message;
    bool m_sending = false;
    bool m_checking = false;
    std::optional<bool> m_checkResult;
    bool m_checkFailed = false;
    QPointer<NeuModalOverlay> m_overlay;

    QLineEdit *m_user;
    QLineEdit *m_subject;
    QPlainTextEdit *m_description;
    QWidget *m_error;
    QLabel *m_errorText;
    NeuPrimaryButton *m_copy = nullptr;
    NeuPrimaryButton *m_send = nullptr;
    QWidget *m_buttonRow;
    QWidget *m_versionRow;
    QLabel *m_checkLine;
    QLabel *m_chevron;
    QWidget *m_spinner;
    NeuSoftButton *m_close;
};
