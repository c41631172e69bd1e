#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QMargins>
#include <QRectF>
#include <QSizeF>
#include <memory>

class OneShotTimer;
class Preferences;

// What the program asks of the window manager, so that the saving and
// closing rules can run against a stand-in window in tests. Any call may
// throw; callers swallow or handle it as their rules say.
class WindowBackend
{
public:
    virtual ~WindowBackend() = default;
    virtual bool isMaximized() const = 0;
    virtual QRectF bounds() const = 0; // the normal window's bounds, logical pixels
    virtual void setBounds(const QRectF &bounds) = 0;
    virtual void setSize(const QSizeF &size) = 0; // position left to the system
    // The usable part (without panels and docks) of the screen the window
    // would open on at `near` (the primary screen for an empty rectangle);
    // empty when unknown.
    virtual QRectF availableArea(const QRectF &near) const
    {
        Q_UNUSED(near);
        return {};
    }
    // The window system's frame around the bounds (title bar, borders); none
    // while unknown. The bounds set are the inside's, so the frame is added
    // when they are fitted into the screen.
    virtual QMarginsF frameMargins() const { return {}; }
    virtual void maximize() = 0;
    virtual void setPreventClose(bool on) = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;
    virtual void exitProcess(int code) = 0;
};

// Remembers the window's position, size and maximised state across runs
// ("win_is_maximized", "win_x", "win_y", "win_w", "win_h"). Saving is a
// trailing debounce on one shared timer: a burst of moves or resizes gives one
// save 350 ms after the last, a maximise change one save after 220 ms.
class WindowPersist : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 350;
    static constexpr int kMaximizeDelayMs = 220;
    static constexpr double kMinSavedSide = 300;
    static constexpr double kDefaultWidth = 1100;
    static constexpr double kDefaultHeight = 1200;

    WindowPersist(WindowBackend &window, Preferences &prefs, QObject *parent = nullptr);
    ~WindowPersist() override;

    // The debounce timer (a precise real one by default); tests move time by hand.
    void setTimer(std::unique_ptr<OneShotTimer> timer);

    // Saved bounds, else 1100 x 1200 at the system's position; then maximised
    // when it was so. The window never opens larger than its screen's
    // available area, nor partly outside it (a screen smaller than the one
    // the bounds were saved on, a panel that moved).
    QCoro::Task<void> restoreOrDefault();
    void restoreOrDefaultNow();

    // `bounds` made to fit `area`: no larger, then moved inside it; unchanged
    // when the area is unknown (empty).
    static QRectF fitIntoArea(const QRectF &bounds, const QRectF &area);
    // The same for bounds of the inside of a window whose frame is `frame`:
    // the whole window, frame included, lies within `area`.
    static QRectF fitIntoArea(const QRectF &bounds, const QRectF &area, const QMarginsF &frame);

    void scheduleSave(bool force = false);
    void onMaximizeChanged();
    bool hasPendingSave() const;
    // Runs a pending save at once (before the process ends).
    void flushPendingSave();

    // The save itself; every error is swallowed and the old values stay.
    void save();

signals:
    void saved();

private:
    void restart(int ms);

    WindowBackend &m_window;
    Preferences &m_prefs;
    std::unique_ptr<OneShotTimer> m_timer;
};
