#pragma once
// The one-day workbook attached to the daily report e-mail.
#include "core/api/api_exception.h"

#include <QByteArray>

struct DailySalesRecord;

// The workbook could not be made or written on this computer: a local file
// problem, not a refusal by the server.
class DailyReportFileError : public TesmorException
{
public:
    using TesmorException::TesmorException;
};

namespace daily_sales {

// The sheet "Dnevna prodaja" of one day: the date, the employees' amounts with
// their totals and the visitors. `stagingPath` is where the writer may put its
// file (it writes only files); the file is gone when this returns. Throws
// DailyReportFileError.
QByteArray encodeDailyReportWorkbook(const DailySalesRecord &record, const QString &stagingPath);

} // namespace daily_sales
