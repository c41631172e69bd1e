/*
 * Declares a placeholder list whose card count and height are compile-time constants; only the
 * scroll area is stored, and cards are looked up on request.
 */
#pragma once
#include <QList>
#include <QWidget>

class QScrollArea;
class TesmorSkeletonCard;

// A scrolling list of six 110 high skeleton cards.
class TesmorListSkeleton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int count = 6;
    static constexpr double itemHeight = 110;
    explicit TesmorListSkeleton(QWidget *parent = nullptr);
    QList<TesmorSkeletonCard *> cards() const;
    QScrollArea *scrollArea() const { return m_area; }

private:
    QScrollArea *m_area;
};
