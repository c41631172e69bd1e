#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;
class QVariantAnimation;
class QGraphicsOpacityEffect;

enum class NeuSnackType { info, success, warning, error };
QString toString(NeuSnackType t); // "NeuSnackType.info", ...

// The soft card of one snackbar: stripe, icon box and message (at most 4
// lines).
class NeuSnackBar : public QWidget
{
    Q_OBJECT
public:
    NeuSnackBar(const QString &message, NeuSnackType type, QWidget *parent = nullptr);
    QString message() const { return m_message; }
    NeuSnackType type() const { return m_type; }
    // The type's accent (the scheme's error colour for `error`).
    static QColor accentFor(const QWidget *w, NeuSnackType t);
    static QString iconFor(NeuSnackType t);
    QColor fillColor() const;
    QColor borderColor() const;
    // How long it stays (see neuSnackDurationMs); 0 before it is shown.
    int shownForMs() const { return m_shownForMs; }
    void setShownForMs(int ms) { m_shownForMs = ms; }
    QRectF cardRect() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    // A click on the message puts it away (an error waits for it).
    void mousePressEvent(QMouseEvent *e) override;

private:
    QString m_message;
    NeuSnackType m_type;
    QWidget *m_text;
    int m_shownForMs = 0;
};

// How long a message stays: long enough to read it (a second and a half and
// about 60 ms a character, the time a slow reader of a short Croatian text
// needs), an error at least 8 s (a click puts any message away sooner), and
// never less than the caller asked for.
int neuSnackDurationMs(const QString &message, NeuSnackType type, int askedMs);

// Replaces any snackbar on the window with a new one at the bottom (margin
// 16) that goes away after neuSnackDurationMs (at least `durationMs`);
// returns it.
// A visible widget of the window with this object name (the main screen's
// side rail) is kept clear: snack bars stand at the bottom of the window
// right of it, so they never cover its buttons.
inline constexpr const char *kNeuSnackKeepClear = "neuSnackKeepClear";

NeuSnackBar *showNeuSnackBar(const QWidget *context, const QString &message, NeuSnackType type,
                             int durationMs = 3000);

// The update banner at the top of the window: slides in (380 ms), stays 12 s,
// slides out (260 ms). "Ažuriraj" runs the action, then dismisses.
class NeuTopBannerOverlay : public QWidget
{
    Q_OBJECT
public:
    NeuTopBannerOverlay(QWidget *host, const QString &message, std::function<void()> action, int displayMs = 12000);
    void dismiss();
    bool isDismissing() const { return m_dismissing; }
    QWidget *actionButton() const { return m_actionButton; }
    QWidget *closeButton() const { return m_closeButton; }
    QRectF cardRect() const;
    double progress() const { return m_value; }

signals:
    void removed();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void place();
    QString m_message;
    std::function<void()> m_action;
    QVariantAnimation *m_ctrl;
    QGraphicsOpacityEffect *m_fade;
    double m_value = 0;
    bool m_dismissing = false;
    QWidget *m_actionButton;
    QWidget *m_closeButton;
};

NeuTopBannerOverlay *showNeuTopBanner(const QWidget *context, const QString &message, std::function<void()> action);
