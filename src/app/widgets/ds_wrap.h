#pragma once
#include <QList>
#include <QWidget>

// Children flow left to right and wrap onto further lines; each keeps its own
// size hint. Lines are vertically centred, optionally centred horizontally.
class DsWrap : public QWidget
{
    Q_OBJECT
public:
    DsWrap(int spacing, int runSpacing, QWidget *parent = nullptr);
    void addWidget(QWidget *w);
    void clear();
    QList<QWidget *> items() const { return m_items; }
    void setCentered(bool c);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget *> m_items;
    int m_spacing, m_run;
    bool m_centered = false;
};
