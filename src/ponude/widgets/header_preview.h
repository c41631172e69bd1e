#pragma once
#include "ponude/utils/catalogue_rules.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <optional>
#include <vector>

// The live preview of the documents' company header: a paper-like page
// w wide (320..720) and 210 high, centred, with the header row laid out 595
// wide and scaled by w / 595 from the top-left corner, clipped to the page.
class HeaderPreview : public QWidget
{
    Q_OBJECT
public:
    explicit HeaderPreview(QWidget *parent = nullptr);
    void setState(const ponude::catalogue::CompanyForm &form, const ponude::catalogue::HeaderStyle &style,
                  const std::optional<QByteArray> &logo, bool logoBusy);

    // What it draws, for tests.
    ponude::catalogue::PreviewViewport viewport() const;
    QRectF pageRect() const;
    const ponude::catalogue::HeaderPreviewLines &lines() const { return m_lines; }
    int logoSide() const;
    bool hasLogo() const { return !m_logo.isNull(); }
    bool logoBusy() const { return m_busy; }
    // Each text of the last paint as drawn (cut with "…" where it did not
    // fit), its place in the widget and the scale it was drawn at.
    struct PaintedText
    {
        QString text;
        QRectF rect;
        double scale = 1;
    };
    const std::vector<PaintedText> &paintedTexts() const { return m_painted; }
    // Where the logo was drawn, in the widget (empty without one).
    QRectF paintedLogo() const { return m_paintedLogo; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { Q_UNUSED(w); return 210 + 16; }
    QSize sizeHint() const override { return {720 + 16, 210 + 16}; }
    QSize minimumSizeHint() const override { return {320 + 16, 210 + 16}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void paintHeader(QPainter &p, double width) const;
    double line(QPainter &p, double x, double y, double width, const QString &text, const QFont &f, const QColor &c,
                bool shrink) const;

    ponude::catalogue::CompanyForm m_form;
    ponude::catalogue::HeaderStyle m_style;
    ponude::catalogue::HeaderPreviewLines m_lines;
    QImage m_logo;
    bool m_busy = false;
    mutable std::vector<PaintedText> m_painted;
    mutable QRectF m_paintedLogo;
};
