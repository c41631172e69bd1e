#pragma once
// The geometry of the dashboard's two charts as pure functions, shared by
// their painting, hit tests and tooltip placement.
#include "features/dashboard/models/dashboard_models.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace dashboard_chart {

// ---- Shared.
// y of a value on an axis from 0 (bottom) to maxV (top).
double yAt(const QRectF &plot, double v, double maxV);
// "Pon" .. "Ned" of a "yyyy-MM-dd" date; any other text unchanged.
QString weekdayLabel(const QString &date);
// "01.03." of a date; any other text unchanged.
QString dayMonthLabel(const QString &date);
// Days labelled under the axis: all of them up to 7, else the even ones.
bool dayLabelled(int index, int count);

// ---- Week sales (bars).
QRectF salesPlotRect(const QSizeF &size); // insets 66 left, 12 right and top, 34 bottom
double salesMax(const WeekSalesSeries &points); // the largest total, at least 1
struct Slots
{
    double slot = 0;
    double barWidth = 0; // 0.62 × slot within 18..44
    double left = 0;
    double centre(int i) const { return left + i * slot + slot / 2; }
};
Slots salesSlots(const QRectF &plot, int count);
// "1.5M", "6.2k", "425": plain digits, no grouping.
QString salesTick(double x);
// The bars of one day at a reveal progress: MP on the baseline, VP on top.
struct DayBars
{
    std::optional<QRectF> mp, vp;
    double mpTopRadius = 7;        // 2 where VP sits on it
    double mpBottomRadius = 7;
    double vpTopRadius = 7;
    double vpBottomRadius = 2;
    QRectF stack;                  // the outline of the whole day
};
DayBars salesDayBars(const WeekSalesPoint &p, const QRectF &plot, const Slots &s, int index, double maxV,
                     double progress);
// The day whose full-height bar holds `pos`; none in gaps, above bars and on
// days with nothing.
std::optional<int> salesHit(const WeekSalesSeries &points, const QSizeF &size, const QPointF &pos);
constexpr double kSalesTipWidth = 210;
constexpr double kSalesTipHeight = 104; // what placement assumes
double salesTooltipLeft(int index, int count, const QSizeF &size);
double salesTooltipTop(const QRectF &plot, double pointerY, const QSizeF &size);

// ---- Visitors (two lines).
QRectF visitorsPlotRect(const QSizeF &size); // insets 54 left, 12 right and top, 30 bottom
double visitorsMax(const VisitorsWeekSeries &points); // largest of jutro, poslijepodne, total; at least 1
double visitorsX(const QRectF &plot, int index, int count);
// "1.2k", "620": plain digits.
QString visitorsTick(double x);
// The day nearest to x; it changes halfway between two days.
int visitorsNearest(const QPointF &pos, const QRectF &plot, int count);
constexpr double kVisitorsTipWidth = 220;
constexpr double kVisitorsTipHeight = 98;
double visitorsTooltipLeft(int index, int count, const QSizeF &size);
double visitorsTooltipTop(const QRectF &plot, double pointerY, const QSizeF &size);
// One series as a polyline through the days (values held within 0..maxV).
enum class Shift { morning, afternoon };
QPainterPath visitorsPath(const VisitorsWeekSeries &points, Shift shift, const QRectF &plot, double maxV);

// The first t of a path's length, contour by contour (each measured open).
QPainterPath trimPath(const QPainterPath &path, double t);
// The trimmed path closed down to the plot's bottom and back to its left.
QPainterPath areaUnder(const QPainterPath &path, const QRectF &plot, double t);

// Where a tooltip goes: the Part's range, or its lower bound where the range
// is empty (a chart too small for the card).
double clampLowWins(double v, double lo, double hi);

} // namespace dashboard_chart
