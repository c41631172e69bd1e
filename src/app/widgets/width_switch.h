#pragma once
#include <QBoxLayout>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <variant>

// A host whose layout depends on its own width: `arrange` runs whenever the
// width crosses `threshold` (and once at the first resize), with wide =
// width >= threshold. A threshold given as a function is asked at each
// resize, for a row whose parts' widths follow their texts.
class WidthSwitch : public QWidget
{
    Q_OBJECT
public:
    WidthSwitch(int threshold, std::function<void(bool wide)> arrange, QWidget *parent = nullptr)
        : WidthSwitch([threshold] { return threshold; }, std::move(arrange), parent)
    {
    }
    WidthSwitch(std::function<int()> threshold, std::function<void(bool wide)> arrange, QWidget *parent = nullptr)
        : QWidget(parent), m_threshold(std::move(threshold)), m_arrange(std::move(arrange))
    {
    }
    bool wide() const { return m_state == 1; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        const int now = width() >= m_threshold() ? 1 : 0;
        if (now != m_state) {
            m_state = now;
            m_arrange(now == 1);
        }
    }

private:
    std::function<int()> m_threshold;
    std::function<void(bool)> m_arrange;
    int m_state = -1;
};

// The width a row of controls needs side by side: each part either a width
// the row gives it or a control at its size hint (what it needs shown whole),
// with `spacing` between each two. A row that switches to one line at a
// threshold does so only from this width too: at a fixed threshold a wider
// chip or period than the threshold counted on was laid over its neighbour.
inline int rowWidthNeeded(std::initializer_list<std::variant<int, const QWidget *>> parts, int spacing)
{
    int sum = 0, n = 0;
    for (const auto &part : parts) {
        if (const int *w = std::get_if<int>(&part))
            sum += *w;
        else if (const QWidget *widget = std::get<const QWidget *>(part))
            sum += std::max(widget->sizeHint().width(), widget->minimumSizeHint().width());
        else
            continue;
        ++n;
    }
    return sum + std::max(0, n - 1) * spacing;
}

// The same for the widgets of `row`, with its spacing; its stretches count
// nothing. Asked before the row is shown too, when its layout still counts
// its hidden widgets as empty.
inline int rowWidthNeeded(const QBoxLayout *row)
{
    int sum = 0, n = 0;
    for (int i = 0; i < row->count(); ++i)
        if (const QWidget *widget = row->itemAt(i)->widget()) {
            sum += std::max(widget->sizeHint().width(), widget->minimumSizeHint().width());
            ++n;
        }
    return sum + std::max(0, n - 1) * row->spacing();
}
