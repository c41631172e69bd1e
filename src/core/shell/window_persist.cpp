/*
 * Restores the window's bounds at start and writes them back after changes. Change notices only
 * restart one timer; its timeout, or `flushPendingSave`, runs `save`. Restoring reads the same
 * five keys that `save` writes, fits the bounds into the available area and maximises last.
 */
#include "core/shell/window_persist.h"

#include "core/preferences.h"
#include "utils/log_utils.h"
#include "utils/qt_one_shot_timer.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace {
const QString kMax = QStringLiteral("win_is_maximized");
const QString kX = QStringLiteral("win_x");
const QString kY = QStringLiteral("win_y");
const QString kW = QStringLiteral("win_w");
const QString kH = QStringLiteral("win_h");
} // namespace

WindowPersist::WindowPersist(WindowBackend &window, Preferences &prefs, QObject *parent)
    : QObject(parent), m_window(window), m_prefs(prefs)
{
    setTimer(std::make_unique<QtOneShotTimer>());
}

WindowPersist::~WindowPersist() = default;

// The callback belongs to the timer, so it is connected again for each new one. Replacing the
// timer destroys the old one.
void WindowPersist::setTimer(std::unique_ptr<OneShotTimer> timer)
{
    m_timer = std::move(timer);
    m_timer->onTimeout([this] { save(); });
}

bool WindowPersist::hasPendingSave() const { return m_timer->isActive(); }

QCoro::Task<void> WindowPersist::restoreOrDefault()
{
    restoreOrDefaultNow();
    co_return;
}

void WindowPersist::restoreOrDefaultNow()
{
    const bool maximized = m_prefs.getBool(kMax).value_or(false);
    const auto x = m_prefs.getDouble(kX);
    const auto y = m_prefs.getDouble(kY);
    const auto w = m_prefs.getDouble(kW);
    const auto h = m_prefs.getDouble(kH);
    // All four numbers must be present and finite, and both sides positive; one bad value discards
    // the whole rectangle, because a mix of saved and default values would make no sensible
    // window.
    auto usable = [](const std::optional<double> &v) { return v && std::isfinite(*v); };
    if (!usable(x) || !usable(y) || !usable(w) || !usable(h) || *w <= 0 || *h <= 0) {
        QSizeF size(kDefaultWidth, kDefaultHeight);
        const QRectF area = m_window.availableArea(QRectF());
        // The size set is that of the inside, so the frame is taken off the area before the
        // default is limited to it.
        if (!area.isEmpty())
            size = size.boundedTo(area.marginsRemoved(m_window.frameMargins()).size());
        m_window.setSize(size);
    } else {
        const QRectF saved(*x, *y, *w, *h);
        m_window.setBounds(fitIntoArea(saved, m_window.availableArea(saved), m_window.frameMargins()));
    }
    if (maximized)
        m_window.maximize();
}

// Shrinking comes first: it keeps the upper limit of each clamp from falling below the lower one,
// which `std::clamp` requires. In an area from 0 to 1920, a window 800 wide at 1500 moves left to
// 1120.
QRectF WindowPersist::fitIntoArea(const QRectF &bounds, const QRectF &area)
{
    if (area.isEmpty())
        return bounds;
    QRectF fitted(bounds.topLeft(), bounds.size().boundedTo(area.size()));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height()));
    return fitted;
}

QRectF WindowPersist::fitIntoArea(const QRectF &bounds, const QRectF &area, const QMarginsF &frame)
{
    if (area.isEmpty())
        return bounds;
    // The frame is added, the whole window fitted and the frame taken off again. With a title bar
    // of 30 and an area starting at 0, the inside starts at 30 or lower down.
    return fitIntoArea(bounds.marginsAdded(frame), area).marginsRemoved(frame);
}

void WindowPersist::restart(int ms)
{
    m_timer->stop();
    m_timer->start(ms);
}

// A forced save still goes through the timer, with no delay, so it replaces a waiting one and does
// not run inside this call.
void WindowPersist::scheduleSave(bool force) { restart(force ? 0 : kSaveDelayMs); }

void WindowPersist::onMaximizeChanged() { restart(kMaximizeDelayMs); }

void WindowPersist::flushPendingSave()
{
    if (!m_timer->isActive())
        return;
    // Stopped first so that the same change is not saved a second time by the timeout.
    m_timer->stop();
    save();
}

void WindowPersist::save()
{
    try {
        const bool maximized = m_window.isMaximized();
        m_prefs.setBool(kMax, maximized);
        // The bounds of a maximised window are not stored, so the last normal ones remain for the
        // next start. Bounds with a side under 300 are passed over in the same way.
        if (!maximized) {
            const QRectF b = m_window.bounds();
            if (b.width() >= kMinSavedSide && b.height() >= kMinSavedSide) {
                m_prefs.setDouble(kX, b.x());
                m_prefs.setDouble(kY, b.y());
                m_prefs.setDouble(kW, b.width());
                m_prefs.setDouble(kH, b.height());
            }
        }
    } catch (...) {
        tesmor::logCaught("window bounds not saved");
    }
    // Sent after a failed or partial save too, so it marks the end of an attempt, not its success.
    emit saved();
}
