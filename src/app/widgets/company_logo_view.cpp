#include "app/widgets/company_logo_view.h"
#include "core/pdf/company_header.h"

#include <QPainter>
#include <QPainterPath>

CompanyLogoView::CompanyLogoView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool CompanyLogoView::setImageBytes(const QByteArray &bytes)
{
    // As every view and document draws the logo: turned as its EXIF data
    // says, and none for a picture too small to be one (grown to fit, a
    // 1 × 1 placeholder became a square of one colour).
    m_image = pdf::logoPicture(bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes));
    m_scaled = QImage();
    updateGeometry();
    update();
    return !m_image.isNull();
}

void CompanyLogoView::setMaxBox(QSize box)
{
    if (box == m_box)
        return;
    m_box = box;
    updateGeometry();
    update();
}

void CompanyLogoView::setCornerRadius(double r)
{
    m_radius = r;
    update();
}

void CompanyLogoView::setGrowToFit(bool grow)
{
    m_grow = grow;
    updateGeometry();
    update();
}

QSize CompanyLogoView::fittedSize(QSize image, QSize box, bool grow)
{
    if (image.isEmpty() || box.isEmpty())
        return QSize(0, 0);
    if (!grow && image.width() <= box.width() && image.height() <= box.height())
        return image;
    return image.scaled(box, Qt::KeepAspectRatio);
}

QSize CompanyLogoView::sizeHint() const
{
    // The image's own pixels count as device pixels of a high-density screen.
    const double dpr = m_image.isNull() ? 1.0 : m_image.devicePixelRatio();
    return fittedSize(m_image.size() / dpr, m_box, m_grow);
}

void CompanyLogoView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fit = fittedSize(sizeHint(), size(), false);
    const QRectF target(QPointF((width() - fit.width()) / 2.0, (height() - fit.height()) / 2.0), fit);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, m_radius, m_radius);
        p.setClipPath(clip);
    }
    // A large logo shrunk in one bilinear step looks grainy; scale it once,
    // smoothly, for the size it is shown at.
    const QSize pixels = fit * devicePixelRatioF();
    if (m_scaled.size() != pixels)
        m_scaled = m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.drawImage(target, m_scaled);
}
