#pragma once
#include <QImage>
#include <QWidget>

// A logo image drawn whole (contained) inside a box of at most the given size,
// with rounded corners. Its size follows the image's proportions, so the logo
// takes no more room than it shows. Bytes that are no image give no logo.
class CompanyLogoView : public QWidget
{
    Q_OBJECT
public:
    explicit CompanyLogoView(QWidget *parent = nullptr);

    // False when the bytes are empty or cannot be read as an image.
    bool setImageBytes(const QByteArray &bytes);
    bool hasImage() const { return !m_image.isNull(); }
    void setMaxBox(QSize box);
    QSize maxBox() const { return m_box; }
    void setCornerRadius(double r);
    // Whether a logo smaller than the box is enlarged to fill it (otherwise
    // it keeps its own size and only a larger one is shrunk).
    void setGrowToFit(bool grow);

    // The image's size fitted into the box, keeping its proportions.
    static QSize fittedSize(QSize image, QSize box, bool grow);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_image;
    QImage m_scaled; // m_image at the shown size
    QSize m_box{80, 80};
    double m_radius = 0;
    bool m_grow = false;
};
