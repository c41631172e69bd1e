#pragma once
#include "features/wholesale/models/wholesale_models.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QVBoxLayout;
class TesmorKpiWrap;
class WholesaleAnalysisVM;

// The section "Kupci": the wholesale shares, mean and median document, the
// top customers by documents and by turnover, the risky customers and the
// customer list. It shows what the screen's state holds; a tap on a customer
// goes to `onOpen`.
class WholesaleCustomersPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WholesaleCustomersPanel(std::function<void(const WholesaleCustomerStat &)> onOpen,
                                     QWidget *parent = nullptr);

    void setState(const WholesaleAnalysisVM &vm);

    // The two top cards stand side by side from this width of the panel on.
    static constexpr int kSideBySideWidth = 900;
    bool topCardsSideBySide() const;
    QList<QWidget *> customerRows() const { return m_rows; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *listCard(const QString &title, QList<QWidget *> rows, int minHeight,
                      const QString &emptyText = QStringLiteral("Nema podataka."));
    QWidget *customerRow(const WholesaleCustomerStat &c, const QString &main, const QString &second);
    void placeTopCards();

    std::function<void(const WholesaleCustomerStat &)> m_onOpen;
    TesmorKpiWrap *m_kpis;
    QBoxLayout *m_top;
    QVBoxLayout *m_more;
    QWidget *m_byDocs = nullptr;
    QWidget *m_byValue = nullptr;
    QList<QWidget *> m_rows;
};

// The dialogs the panel opens.
namespace wholesale_dialogs {
QCoro::Task<void> showCustomersHelp(const QWidget *context);
QCoro::Task<void> showCustomerDetails(const QWidget *context, WholesaleCustomerStat summary,
                                      WholesaleCustomerDetails details);
QCoro::Task<void> showDocDetails(const QWidget *context, WholesaleDoc row, WholesaleDocDetails details);
} // namespace wholesale_dialogs
