#pragma once
#include <QWidget>
#include <functional>

// A host whose layout depends on its own width: `arrange` runs whenever the
// width crosses `threshold` (and once at the first resize), with wide =
// width >= threshold.
class WidthSwitch : public QWidget
{
    Q_OBJECT
public:
    WidthSwitch(int threshold, std::function<void(bool wide)> arrange, QWidget *parent = nullptr)
        : QWidget(parent), m_threshold(threshold), m_arrange(std::move(arrange))
    {
    }
    bool wide() const { return m_state == 1; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        const int now = width() >= m_threshold ? 1 : 0;
        if (now != m_state) {
            m_state = now;
            m_arrange(now == 1);
        }
    }

private:
    int m_threshold;
    std::function<void(bool)> m_arrange;
    int m_state = -1;
};
