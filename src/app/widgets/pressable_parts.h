#pragma once
#include "app/widgets/press_tracker.h"

#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>

// Base of a control that draws a row of pressable parts itself (the segments
// of a segmented bar, the tabs of a tab strip). The keyboard reaches every
// active part as the pointer does: each is a stop of its own for Tab and
// Shift+Tab (in the order of its index, the order they are drawn in), Left,
// Right, Home and End move between them too, and Space, Return and Enter press
// the part the focus is on, which carries the application's focus ring. The
// pointer presses a part when the press and the release land on it. A
// subclass says how many parts there are, where each is and whether it takes
// a press, draws them (hoveredPart, pressedPart, currentPart) and handles no
// pointer or key event itself.
//
// A press goes through a PressTracker, so a test's dry run counts it; every
// press counts on its own (a part chosen again quickly is the newest choice),
// unless the subclass says otherwise.
class PressableParts : public QWidget
{
    Q_OBJECT
public:
    explicit PressableParts(QWidget *parent = nullptr);

    int parts() const { return partCount(); }
    // Where part `i` is drawn, in the control's coordinates.
    QRectF partFace(int i) const { return partRect(i); }
    bool partTakesPress(int i) const;
    // The part the keyboard is on (-1 without one): the one the ring is round
    // while the control has the focus.
    int currentPart() const { return m_current; }
    int hoveredPart() const { return m_hover; }
    int pressedPart() const { return m_pressed; }
    // Presses part `i` as a tap would (nothing while it takes no press).
    void pressPart(int i);
    // While the work of the last press runs (see PressTracker).
    bool isRunning() const { return m_press.busy(); }

signals:
    void viewStateChanged();

protected:
    virtual int partCount() const = 0;
    virtual QRectF partRect(int i) const = 0;
    virtual bool partActive(int i) const
    {
        (void)i;
        return true;
    }
    virtual void partPressed(int i) = 0;
    // The part the focus starts on when it comes by the pointer or from a
    // program (the chosen segment); -1: the first.
    virtual int preferredPart() const { return -1; }
    // Called after the hovered, pressed or current part changed; repaints.
    virtual void onPartsViewState() { update(); }
    // After the parts changed (their number, places or which take a press):
    // the focus policy, cursor, hover and the ring follow.
    void partsChanged();
    void setEachPressCounts(bool on) { m_press.setEachPressCounts(on); }

    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) final;
    void mouseReleaseEvent(QMouseEvent *e) final;
    void mouseDoubleClickEvent(QMouseEvent *e) final;
    void mouseMoveEvent(QMouseEvent *e) final;
    void leaveEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    int partAt(const QPointF &p) const;
    int nextActive(int from, int step) const;
    int firstActive() const { return nextActive(-1, 1); }
    int lastActive() const { return nextActive(partCount(), -1); }
    void setCurrent(int i);
    void setHover(int i);
    void setPressedPart(int i);

    PressTracker m_press;
    int m_current = -1;
    int m_hover = -1;
    int m_pressed = -1;
    int m_triggered = -1;
};
