#pragma once
#include "naljepnice/utils/custom_label_preview_painter.h"
#include "naljepnice/utils/label_preview_painter.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <variant>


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

// The page cards of a maker, 12 apart, one per page key. A maker may hold
// over a thousand pages (a repeat count of thousands): only the cards in
// view of the scroll area around the list, and one on either side, are
// built, so however many pages there are the preview holds a few cards;
// the rest of the list is room of their height, and scrolling builds the
// cards that come into view. New keys (the pages were rebuilt) make the
// cards anew; otherwise every built card only gets its new painter, and
// only the cards in view repaint.
class SheetPageList : public QWidget
{
    Q_OBJECT
public:
    explicit SheetPageList(QWidget *parent = nullptr);
    void sync(const QList<quint64> &keys, const std::function<SheetPageArea::Painter(int page)> &painterAt);
    // The pages the list stands for, built or not.
    int pageCount() const { return int(m_keys.size()); }
    // The built cards' pages, in page order, and the page of each.
    const QList<SheetPageArea *> &areas() const { return m_areas; }
    QList<int> builtPages() const { return m_built.keys(); }
    // Where page `page`'s card stands in the list.
    QRect pageRect(int page) const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Builds the cards of the pages in view (and one each side), drops the
    // others, and follows the scroll area the list stands in now.
    void placeCards();
    int cardHeight() const;

    QList<quint64> m_keys;
    std::function<SheetPageArea::Painter(int)> m_painterAt;
    QMap<int, QWidget *> m_built; // page → its card
    QMap<int, SheetPageArea *> m_builtAreas;
    QList<SheetPageArea *> m_areas;
    QPointer<QWidget> m_viewport; // of the scroll area the list stands in
    QMetaObject::Connection m_scrolled;
    mutable int m_cardHeight = 0;
};
