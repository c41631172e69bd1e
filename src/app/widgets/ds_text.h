#pragma once
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/ds_color.h"

#include <QWidget>

// The one text widget of the design system: one or more lines in the "Kanit"
// family, the line that runs out of room cut with an ellipsis, flat or
// soft-embossed. Its colour is read when it paints, so a theme switch
// recolours it; without one it takes TesmorTokens::text.
//
// The screens' layouts rely on one of two boxes:
// - Box::tight, the daily-sales metrics: exactly the text's width (+2 px) and
//   the font's height, a fixed height for one line (several lines grow to the
//   height measured for the width), and wrapped lines that break between
//   words, the font's line spacing apart, centred in a box they fill and from
//   its top in a taller one unless an alignment is set.
// - Box::padded, the dialog, snack bar and app bar metrics: a 1 px frame round
//   the text, lines of the style's line height (the font's height when 0)
//   rounded up to whole pixels, a word longer than a line broken anywhere, and
//   a height the layout may stretch.
class DsText : public QWidget
{
    Q_OBJECT
public:
    enum class Box { tight, padded };

    // A tight text.
    DsText(const QString &text, double size, int weight, ColorFn color, QWidget *parent = nullptr);
    // A text in `box` with the style's size, weight, letter spacing and line
    // height; a valid style colour is kept as it is.
    DsText(const QString &text, const TesmorTextStyle &style, Box box, QWidget *parent = nullptr);

    void setText(const QString &t);
    QString text() const { return m_text; }
    void setColor(ColorFn c);
    // The colour it paints with now (its theme's).
    QColor color() const;
    void setAlignment(Qt::Alignment a);
    // 1 (the default): one line; 0: as many as the width needs; n: at most n,
    // the last one cut with an ellipsis.
    void setMaxLines(int n);
    void setLetterSpacing(double px);
    // The emboss: a light edge to the top left and a dark one to the bottom
    // right, `d` deep (0, the default, is flat), in the theme's emboss colours.
    void setDepth(double d);
    void setSurfaceIntensity(double si);

    // The lines as they are drawn at `width`: one cut line when one line is
    // allowed, else the wrapped lines with the last allowed one cut.
    QStringList shownLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont textFont() const { return m_style.font(); }
    // One line's height in the padded box.
    int paddedLineHeight() const;
    // The lines the text breaks into at `width`, trimmed, the last allowed one
    // carrying the rest of the text cut with an ellipsis.
    QStringList wrappedLines(double width) const;

    QString m_text;
    TesmorTextStyle m_style;
    ColorFn m_color;
    Box m_box;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_alignSet = false;
    int m_maxLines = 1;
    double m_depth = 0;
    double m_si = 0.25;
};
