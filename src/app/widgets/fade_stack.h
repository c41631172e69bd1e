#pragma once
#include <QStackedWidget>

// Pages that stay: the shown page changes with a short fade-in of the new
// one; the pages are kept (unlike TesmorSoftSwitcher, which deletes the
// child it replaces), so a screen can switch back and forth between them.
class FadeStack : public QStackedWidget
{
    Q_OBJECT
public:
    explicit FadeStack(int durationMs, QWidget *parent = nullptr);
    // Adds `page` when it is not a page yet, then shows it.
    void show(QWidget *page);
    QWidget *shown() const { return currentWidget(); }

private:
    int m_duration;
};
