#pragma once
#include "app/widgets/pressable_parts.h"

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

class HelpActionButton;
class NeuIconBox;
class NeuSoftButton;

// The soft tab strip under an app bar. The selected index belongs to the
// caller (its tab controller): the strip reports presses (a click, or Space
// or Enter on a tab the keyboard is on) through onSelected and shows
// whatever index it is given. Each tab is a stop of the keyboard's
// (PressableParts).
class TesmorNeuTabBar : public PressableParts
{
    Q_OBJECT
public:
    struct Tab
    {
        QString label;
        QString icon;
    };
    struct Params
    {
        QList<Tab> tabs;
        int currentIndex = 0;
        std::optional<QColor> accent; // default TesmorTokens::accent
        double stripHeight = 44;
        QMargins padding;
        std::function<void(int)> onSelected;
    };
    explicit TesmorNeuTabBar(Params p, QWidget *parent = nullptr);
    void setCurrentIndex(int i);
    int currentIndex() const { return m_p.currentIndex; }
    int preferredHeight() const;
    QRectF tabRect(int i) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    int partCount() const override { return int(m_p.tabs.size()); }
    QRectF partRect(int i) const override { return tabRect(i); }
    bool partActive(int) const override { return bool(m_p.onSelected); }
    void partPressed(int i) override;
    int preferredPart() const override { return m_p.currentIndex; }

private:
    QRectF stripRect() const;
    Params m_p;
};

// The soft title bar of a screen: back button or gap, the screen icon in an
// icon box and the title (centred), the screen's actions, the help button.
class TesmorNeuAppBar : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        QString title;
        QString icon;
        QList<QWidget *> actions;
        QString helpKey;              // empty: the title
        std::optional<QColor> accent; // glow only; default TesmorTokens::accent
        bool showBack = false;
        std::function<void()> onBack; // default: close the window's current screen
        TesmorNeuTabBar *bottom = nullptr;
    };
    explicit TesmorNeuAppBar(Params p, QWidget *parent = nullptr);
    const Params &params() const { return m_p; }
    // 56, plus the tab strip's preferred height.
    int preferredHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    HelpActionButton *helpButton() const { return m_help; }
    NeuSoftButton *backButton() const { return m_back; }
    NeuIconBox *iconBox() const { return m_iconBox; }
    QWidget *row() const { return m_row; }
    QColor glowColor() const;

    // The glow and soft shadow under the bar, painted by whoever hosts the
    // bar above other content (the screen shell).
    void paintShadow(QPainter &p, const QPoint &offset) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_p;
    QWidget *m_row;
    HelpActionButton *m_help;
    NeuSoftButton *m_back = nullptr;
    NeuIconBox *m_iconBox;
};
