#pragma once
// Client of the daily-takings endpoints: manual day records, visitors, the
// QMR and wholesale day totals, report recipients, the report upload and the
// data wipe. Holds nothing but the shared ApiClient.
#include "core/api/api_exception.h"
#include "core/daily_sales/daily_sales_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <utility>
#include <vector>

class ApiClient;

// A refused answer ("ok" not true, 1 or "1"); reads "Exception: " + message.
class DailySalesApiException : public TesmorException
{
public:
    explicit DailySalesApiException(QString message) : TesmorException(std::move(message)) {}
    QString toString() const override { return QStringLiteral("Exception: ") + m_message; }
};

class DailySalesApi
{
public:
    explicit DailySalesApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    QCoro::Task<QList<DailySalesRecord>> listDailySales(QString from, QString to);
    QCoro::Task<QList<DailySalesRecord>> getDailySalesDay(QString date);
    QCoro::Task<QList<QmrDay>> listQmrDaily(QString from, QString to);
    QCoro::Task<QList<QmrDay>> listWholesaleDaily(QString from, QString to);
    QCoro::Task<void> upsertDailySales(DailySalesRecord record, VisitorCounts counts = VisitorCounts::sent);
    QCoro::Task<Visitors> getVisitors(QString date);
    QCoro::Task<void> setVisitors(QString date, Visitors visitors);
    QCoro::Task<QStringList> getEmailRecipients();
    QCoro::Task<void> addEmailRecipient(QString email);
    QCoro::Task<void> removeEmailRecipient(QString email);
    QCoro::Task<void> sendDailySalesEmailWithAttachment(QString filePath, QString attachmentName, QString date,
                                                        QStringList recipients);
    // Deletion counts, always the five keys in their order.
    QCoro::Task<std::vector<std::pair<QString, qint64>>> clearDailySalesData(bool includeQmr);

    // ---- The answer rules, public so tests can reach them.
    // Throws DailySalesApiException unless "ok" is true, 1 or "1".
    static void _checkEnvelope(const Json &answer);
    static QList<DailySalesRecord> _readRecords(const Json &data);
    static QList<QmrDay> _readQmrDays(const Json &data);
    static QList<QmrDay> _readWholesaleDays(const Json &data);
    static Visitors _readVisitors(const Json &data);
    static std::vector<std::pair<QString, qint64>> _readClearCounts(const Json &data);

private:
    ApiClient &m_api;
};
