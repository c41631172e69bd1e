#pragma once
#include "core/offers/ponuda.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <functional>

// One offer of the list: status icon, title, customer, info lines, totals and
// the options button; a tap elsewhere opens the details. Pressed in while the
// pointer is over it.
class NeuPonudaCard : public QWidget
{
    Q_OBJECT
public:
    NeuPonudaCard(const Ponuda &offer, QWidget *parent = nullptr);
    const Ponuda &offer() const { return m_offer; }
    QStringList infoLines() const { return m_infoLines; }
    QString statusIcon() const;
    QWidget *menuButton() const { return m_menuButton; }
    QWidget *face() const { return m_face; }
    bool hovered() const { return m_hover; }

    std::function<void()> onOpen;
    std::function<void(const QPoint &globalPos)> onMenu;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    Ponuda m_offer;
    QStringList m_infoLines;
    QWidget *m_face = nullptr;
    QWidget *m_menuButton = nullptr;
    bool m_hover = false;
};
