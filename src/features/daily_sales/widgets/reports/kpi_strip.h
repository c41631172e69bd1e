#pragma once
#include "features/daily_sales/widgets/reports/report_types.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

class DsWrap;

// One month-to-date or year-to-date chip of a KPI tile.
class TrendChip : public QWidget
{
    Q_OBJECT
public:
    TrendChip(bool month, const QString &label, double pct, QWidget *parent = nullptr);
    bool up() const { return m_pct > 0; }
    bool isMonth() const { return m_month; }
    // "12%": the absolute value rounded to a whole number.
    QString valueText() const;
    QColor color() const;
    QSize sizeHint() const override;

    static QString tooltipText(bool month, const QString &label, double pct);
    static QString chipValueText(double pct);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_month;
    double m_pct;
};

// One KPI tile: title, value, icon and accent, with an optional trend column
// at the right end of the value line.
class KpiTile : public QWidget
{
    Q_OBJECT
public:
    KpiTile(const QString &title, const QString &icon, QColor accent, QSize size, QWidget *parent = nullptr);
    void setValue(const QString &value, const TrendMetrics *trend);
    QString title() const { return m_title; }
    QString value() const { return m_value; }
    // The trend chips shown (month first), empty when the tile has none.
    QList<TrendChip *> chips() const;
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QString m_title, m_icon, m_value;
    QColor m_accent;
    QSize m_size;
    QWidget *m_trend = nullptr;
};

// The headline figures of the report: five tiles, the first four with trends.
class KpiStrip : public QWidget
{
    Q_OBJECT
public:
    KpiStrip(int tileWidth, int tileHeight, QWidget *parent = nullptr);
    void setStats(const PeriodStats &stats);
    const QList<KpiTile *> &tiles() const { return m_tiles; }

private:
    DsWrap *m_wrap;
    QList<KpiTile *> m_tiles;
};
