/*
 * Turns a link into a QR code and shows it in a modal card. qrModules encodes the text with zint
 * into rows of flags, QrCodeView keeps those flags and paints them, and showApkQrDialog places the
 * view above the link's text. normalizeDropboxLink is a separate step that the dialog does not
 * run: the link is encoded and shown exactly as passed in.
 */
#include "apk_qr_dialog.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_surface.h"
#include "utils/text_utils.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <zint.h>

QVector<QVector<bool>> qrModules(const QString &text)
{
    QVector<QVector<bool>> out;
    zint_symbol *sym = ZBarcode_Create();
    if (!sym)
        return out;
    sym->symbology = BARCODE_QRCODE;
    sym->option_1 = 1; // level L
    sym->input_mode = UNICODE_MODE;
    const QByteArray utf8 = text.toUtf8();
    const int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(utf8.constData()), utf8.size());
    // Codes below ZINT_ERROR are warnings, with which zint still delivers a symbol.
    if (rc < ZINT_ERROR) {
        for (int r = 0; r < sym->rows; ++r) {
            QVector<bool> row;
            row.reserve(sym->width);
            // zint packs eight modules into a byte, lowest bit first: column 10 is bit 2 of byte
            // 1.
            for (int c = 0; c < sym->width; ++c)
                row << bool(sym->encoded_data[r][c / 8] & (1 << (c % 8)));
            out << row;
        }
    }
    // Reached after a failed encoding too, so the symbol is freed either way.
    ZBarcode_Delete(sym);
    return out;
}

// The text is encoded once, here; later paints only read the flags.
QrCodeView::QrCodeView(const QString &text, int side, int margin, QWidget *parent)
    : QWidget(parent), m_modules(qrModules(text)), m_side(side), m_margin(margin)
{
    setFixedSize(side, side);
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_modules.isEmpty())
        return;
    const int n = m_modules.size();
    // The margin is taken off both sides: side 220 and margin 10 leave 200, so a code of 21
    // modules has cells of about 9.52.
    const double cell = double(m_side - 2 * m_margin) / n;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The extra 0.02 makes neighbouring squares overlap slightly, so that fractional cell sizes
    // leave no hairline between them.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < m_modules[r].size(); ++c)
            if (m_modules[r][c])
                p.drawRect(QRectF(m_margin + c * cell, m_margin + r * cell, cell + 0.02, cell + 0.02));
}

QString normalizeDropboxLink(const QString &link)
{
    const QString t = tesmor::trim(link);
    if (t.isEmpty())
        return t;
    QUrl u(t, QUrl::StrictMode);
    // Text that strict parsing rejects comes back trimmed but otherwise unchanged.
    if (!u.isValid())
        return t;
    const QString host = u.host().toLower();
    if (!host.contains(QLatin1String("dropbox.com")) && host != QLatin1String("db.tt"))
        return t;
    QUrlQuery q(u);
    // Existing values go first, so "?a=b&dl=0" becomes "?a=b&dl=1" and does not carry both.
    q.removeAllQueryItems(QStringLiteral("dl"));
    q.addQueryItem(QStringLiteral("dl"), QStringLiteral("1"));
    u.setQuery(q);
    return u.toString(QUrl::FullyEncoded);
}

void showApkQrDialog(QWidget *context, const QString &link)
{
    QWidget *host = neuOverlayHost(context);
    if (!host)
        return;
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("apkQrCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    const bool dark = TesmorTokens::isDark(host);
    card->setStyleSheet(QStringLiteral("#apkQrCard{background:%1;border-radius:18px;}")
                            .arg(TesmorTokens::surface(host).name(QColor::HexArgb)));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(22, 20, 22, 14);
    col->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Skeniraj za Android"));
    title->setFont(TesmorMaterialTheme::font(18, 700));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto *qrHolder = new QWidget;
    // White in the dark theme too: QrCodeView paints just the black modules and relies on what
    // lies behind it for contrast.
    qrHolder->setStyleSheet(QStringLiteral("background:#FFFFFF;border-radius:8px;"));
    auto *qh = new QVBoxLayout(qrHolder);
    qh->setContentsMargins(0, 0, 0, 0);
    qh->addWidget(new QrCodeView(link, 220, 10));
    col->addWidget(qrHolder, 0, Qt::AlignHCenter);
    auto *text = new QLabel(link);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(TesmorMaterialTheme::font(12));
    col->addWidget(text);
    auto *close = new QPushButton(QStringLiteral("Zatvori"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    col->addWidget(close, 0, Qt::AlignHCenter);
    (void)dark;
    auto *overlay = NeuModalOverlay::open(host, card, QColor(0, 0, 0, 120), 320, 16, true);
    // The overlay is the connection's context, so the handler cannot run once the overlay is gone.
    QObject::connect(close, &QPushButton::clicked, overlay, [overlay] { overlay->finish(NeuModalOverlay::None); });
    overlay->setDefaultControl(close);
    overlay->show();
}
