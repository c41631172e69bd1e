#pragma once
#include "core/convert/xls_to_xlsx.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace imports {

// A dropped legacy workbook, copied into a folder of our own and converted
// there. The converter writes its XLSX beside its input; converting the
// user's file in place would leave a workbook in their folder (or fail in a
// read-only one), and a shared temporary folder would leave both files
// behind for any other user of the machine to read. The folder and both
// files go when this value goes, so an import keeps it until it has read
// the workbook.
struct PrivateWorkbook
{
    std::unique_ptr<QTemporaryDir> dir;
    QString copyPath; // the copy of the legacy file
    QString xlsxPath; // the workbook to read
};

// Copies `xlsPath` as `copyName` into a new private folder and converts the
// copy with the shared converter (`onProgress` gets its steps). Raises
// XlsXlsxConversionException when the copy or the conversion fails; nothing
// is left behind then.
QCoro::Task<PrivateWorkbook> convertInPrivateFolder(QString xlsPath, QString copyName,
                                                    XlsXlsxConverter::LogFn log,
                                                    XlsXlsxConverter::ProgressFn onProgress = {});

} // namespace imports
