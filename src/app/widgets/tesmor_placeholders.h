#pragma once
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;
class QScrollArea;

// Tint and shimmer alphas of the skeleton at animation value v (0..1),
// after the ease-in-out curve: A = 10 + 8·t, S = 16 + 12·t, rounded.
struct TesmorSkeletonShades
{
    int tint;
    int shimmer;
    static TesmorSkeletonShades at(double v);
};

// An animated placeholder card whose bars and badge breathe between two shades.
class TesmorSkeletonCard : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorSkeletonCard(double height = 260, QMargins padding = QMargins(14, 14, 14, 14), double corner = 16,
                                double titleBarWidth = 190, double titleBarHeight = 14,
                                QString icon = QStringLiteral("auto_graph"), QWidget *parent = nullptr);
    ~TesmorSkeletonCard() override;

    double innerPanelHeight() const; // height - 82, never below 0
    // Scale of the two bottom bars so that they fit the inner panel.
    double barScale() const;
    TesmorSkeletonShades shades() const;
    QVariantAnimation *animation() const { return m_c; }
    QSize sizeHint() const override;
    static int shadowMargin();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_height;
    QMargins m_padding;
    double m_corner;
    double m_titleBarWidth, m_titleBarHeight;
    QString m_icon;
    QVariantAnimation *m_c;
};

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

struct TesmorEmptyStateParams
{
    QString title;
    QString message; // not shown when blank
    QString icon;
    std::optional<QString> actionLabel;
    std::function<void()> onAction; // the button shows only with both
};

// The centred panel of an empty list or a failed load, with an optional retry.
class TesmorEmptyState : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorEmptyState(const TesmorEmptyStateParams &p, QWidget *parent = nullptr);
    bool showsMessage() const { return m_message != nullptr; }
    QWidget *actionButton() const { return m_button; }

private:
    QWidget *m_message = nullptr;
    QWidget *m_button = nullptr;
};

// A blurred, darkened layer over its parent with a card showing a spinner, a
// status text and, when known, the progress. It takes all input while shown.
class NeuUploadOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit NeuUploadOverlay(QWidget *parent = nullptr);
    void setState(bool visible, const QString &message, std::optional<double> progress);

    bool overlayVisible() const { return m_visible; }
    QString message() const { return m_message; }
    std::optional<double> progress() const { return m_progress; }
    // "50%" for 0.5; empty when no progress is known.
    static QString percentText(std::optional<double> progress);
    static double fraction(std::optional<double> progress);
    double entrance() const { return m_entrance; }
    QRectF cardRect() const;
    QRectF barRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void fitParent();
    void grabBackdrop();

    bool m_visible = false;
    QString m_message;
    std::optional<double> m_progress;
    double m_entrance = 1;
    double m_spin = 0;
    QVariantAnimation *m_enter;
    QVariantAnimation *m_spinner;
    QImage m_backdrop;
};
