#pragma once
// The state of the server's re-computation job while it runs or fails: a
// title, a subtitle, a progress bar against the run's first remaining count,
// and the buttons "Provjeri" and "Sakrij".
#include "core/stock/stock_models.h"

#include <QWidget>
#include <functional>
#include <optional>

class DsText;
class DsIcon;
class TesmorPrimaryButton;
class QVariantAnimation;

class RollupBanner : public QWidget
{
    Q_OBJECT
public:
    RollupBanner(std::function<void()> onCheck, std::function<void()> onHide, QWidget *parent = nullptr);
    void setState(const std::optional<RollupStatus> &status, bool hidden, std::optional<qint64> initialRemaining,
                  bool loading);

    static bool hasError(const RollupStatus &s);
    static bool isActive(const RollupStatus &s);
    // The share done; none for a failed status or without a start count.
    static std::optional<double> progress(const RollupStatus &s, std::optional<qint64> initialRemaining);

    QString title() const;
    QString subtitle() const;
    QString percentText() const;
    bool progressShown() const;
    double barValue() const { return m_target; }
    QWidget *checkButton() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<void()> m_onCheck;
    DsIcon *m_icon;
    DsText *m_title;
    DsText *m_subtitle;
    QWidget *m_progressRow;
    QWidget *m_bar;
    DsText *m_percent;
    TesmorPrimaryButton *m_check;
    TesmorPrimaryButton *m_hide;
    QColor m_accent;
    double m_target = 0;
    double m_shown = 0;
    QVariantAnimation *m_anim;
};
