#pragma once
#include <QCheckBox>
#include <QRectF>
#include <functional>

class QPainter;

namespace naljepnice {

// The label makers' tick box, 18 x 18 at `box`: filled with the accent and
// ticked in white when `checked`, else a ring in the muted text colour, both
// readable on the light and the dark surface.
void paintTickBox(QPainter &p, const QRectF &box, bool checked, const QWidget *context);

// A check box of a list of rows drawn as paintTickBox. Up and Down go to the
// box of the row before or after (`step` -1 or +1), handed to `onArrow`;
// no arrow key reaches the panel behind, so it does not scroll under the
// focus.
class TickBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TickBox(std::function<void(int step)> onArrow = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    std::function<void(int)> m_onArrow;
};

} // namespace naljepnice
