#pragma once
#include "naljepnice/utils/custom_label_preview_painter.h"
#include "naljepnice/utils/label_preview_painter.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <variant>

class QVBoxLayout;

// One A4 page as the preview shows it: the page area at its size in page
// pixels (594.3 x 840.51), painted by either maker's painter; a print
// renders the same painter, not this widget.
class SheetPageArea : public QWidget
{
    Q_OBJECT
public:
    using Painter = std::variant<LabelPreviewPainter, CustomLabelPreviewPainter>;
    explicit SheetPageArea(Painter painter, QWidget *parent = nullptr);
    void setPainter(Painter painter);
    const Painter &painter() const { return m_painter; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Painter m_painter;
};

// The page centred in a card (inner spacing 12, corner 18, no glow).
QWidget *sheetPageCard(SheetPageArea *page, QWidget *parent = nullptr);

// The page cards of a maker, 12 apart, one per page key. New keys (the pages
// were rebuilt) change the number of cards; otherwise every card only gets
// its new painter, and only the cards in view repaint.
class SheetPageList : public QWidget
{
    Q_OBJECT
public:
    explicit SheetPageList(QWidget *parent = nullptr);
    void sync(const QList<quint64> &keys, const std::function<SheetPageArea::Painter(int page)> &painterAt);
    const QList<SheetPageArea *> &areas() const { return m_areas; }

private:
    QVBoxLayout *m_cards;
    QList<SheetPageArea *> m_areas;
    QList<quint64> m_keys;
};
