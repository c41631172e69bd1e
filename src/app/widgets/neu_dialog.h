#pragma once
#include <QCoro/QCoroTask>
#include <QColor>
#include <QWidget>
#include <optional>

#include "app/widgets/neu_overlay.h"

// A question of type destructive destroys what its yes answers (deletes,
// wipes, clears): it opens with the focus on "Odustani", which Enter presses
// as well, so that a press of Enter too many never destroys anything; every
// other question opens on its yes.
enum class NeuDialogType { info, success, warning, destructive, confirm };
QString toString(NeuDialogType t); // "NeuDialogType.info", ...

// The soft card shared by the system's questions and notices. Enter presses
// its default action (given, else its primary button, else its only action);
// Escape its close button where a press outside does not close it.
class NeuDialog : public QWidget, public NeuModalCardKeys
{
    Q_OBJECT
public:
    struct Params
    {
        QString title;
        QString message;
        NeuDialogType type = NeuDialogType::info;
        QString icon;            // empty: the type's default
        QWidget *body = nullptr; // shown instead of the message
        QList<QWidget *> actions;
        double maxWidth = 520;
        std::optional<bool> closeResult; // what the close button answers
        QWidget *defaultAction = nullptr; // what Enter presses, when not the primary action
    };
    explicit NeuDialog(Params p, QWidget *parent = nullptr);

    static QColor accentFor(const QWidget *w, NeuDialogType t);
    static QString iconFor(NeuDialogType t);
    QColor accent() const { return accentFor(this, m_p.type); }
    QWidget *closeButton() const { return m_close; }
    QWidget *defaultControl() const override;
    QWidget *escapeControl() const override { return m_close; }
    bool hasMessageText() const { return m_messageShown; }
    bool hasActionRow() const { return m_actionRow != nullptr; }
    QRectF cardRect() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

signals:
    // The close button was pressed (with the close result).
    void closeRequested(std::optional<bool> result);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_p;
    QWidget *m_close;
    QWidget *m_actionRow = nullptr;
    bool m_messageShown = false;
};

// The last modal overlay opened by the functions below (tests and callers
// that must close it); nullptr when none is open.
NeuModalOverlay *neuCurrentDialog();

// Yes/no question: true (confirm), false (cancel or close) or no value
// (dismissed by a press outside). A destructive one starts on "Odustani".
QCoro::Task<std::optional<bool>> showNeuConfirmDialog(const QWidget *context, QString title, QString message,
                                                      QString confirmLabel,
                                                      NeuDialogType type = NeuDialogType::confirm);
// A notice with one "U redu" button; completes when it closes.
QCoro::Task<void> showNeuInfoDialog(const QWidget *context, QString title, QString message, NeuDialogType type);
// Shows `dialog` as a modal card (barrier black alpha 140, closed by a press
// outside) and completes with the overlay's result.
QCoro::Task<std::optional<bool>> showNeuDialogModal(const QWidget *context, NeuDialog *dialog);

// The stronger delete confirmation with a red "Obriši"; it destroys, so it
// starts on "Odustani".
class TesmorNeuConfirmDialog
{
public:
    static QCoro::Task<std::optional<bool>> show(const QWidget *context, QString title, QString message);
};

// The card shown while the user is being logged out; it cannot be closed
// and is removed by whoever showed it.
class NeuLogoutDialog : public QWidget
{
    Q_OBJECT
public:
    explicit NeuLogoutDialog(QWidget *parent = nullptr);
    double progress() const { return m_value; }
    QSize sizeHint() const override;
    // Shows the card over the window (barrier black alpha 110, not closable);
    // delete the returned overlay to remove it.
    static QWidget *showOver(const QWidget *context);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    double m_value = 0;
    QImage m_backdrop; // the window behind, blurred
};

// `view` behind a blur (sigma 10) of whatever lies beneath it on the window,
// taken when it is shown.
QWidget *blurGuard(QWidget *view);
