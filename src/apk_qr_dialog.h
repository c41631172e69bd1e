#pragma once
#include <QString>
#include <QVector>
#include <QWidget>

// The modules of a QR code (error-correction level L, version chosen by
// size): rows of dark/light flags, empty when the text cannot be encoded.
QVector<QVector<bool>> qrModules(const QString &text);

// Paints a QR code as vector squares: black modules on a clear background.
class QrCodeView : public QWidget
{
    Q_OBJECT
public:
    QrCodeView(const QString &text, int side, int margin, QWidget *parent = nullptr);
    const QVector<QVector<bool>> &modules() const { return m_modules; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVector<QVector<bool>> m_modules;
    int m_side, m_margin;
};

// "Skeniraj za Android": the QR code of the link, the link as selectable
// text and "Zatvori"; a press outside closes it.
void showApkQrDialog(QWidget *context, const QString &link);

// A link of the public file-sharing service gets "dl" = "1" so that a phone
// downloads the file instead of opening a preview; other links stay as they are.
QString normalizeDropboxLink(const QString &link);
