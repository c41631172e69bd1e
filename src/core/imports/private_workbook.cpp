#include "core/imports/private_workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace imports {

QCoro::Task<PrivateWorkbook> convertInPrivateFolder(QString xlsPath, QString copyName, XlsXlsxConverter::LogFn log,
                                                    XlsXlsxConverter::ProgressFn onProgress)
{
    PrivateWorkbook out;
    out.dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("tesmor-import-XXXXXX")));
    if (!out.dir->isValid())
        throw XlsXlsxConversionException(QString::fromUtf8("Ne mogu pripremiti privremenu mapu: %1")
                                             .arg(out.dir->errorString()));
    // Only the file name of what the caller passes: never a path that could
    // lead out of the private folder.
    QString name = QFileInfo(copyName).fileName();
    if (name.isEmpty())
        name = QFileInfo(xlsPath).fileName();
    out.copyPath = QDir(out.dir->path()).filePath(name);
    if (!QFile::copy(xlsPath, out.copyPath))
        throw XlsXlsxConversionException(QString::fromUtf8("Ne mogu kopirati datoteku: %1").arg(xlsPath));
    // A read-only source keeps its mode on the copy; the converter must be
    // able to write beside it and we must be able to remove it.
    QFile::setPermissions(out.copyPath, QFile::ReadOwner | QFile::WriteOwner);
    const ConversionResult converted =
        co_await XlsXlsxConverter::ensureXlsx(out.copyPath, true, std::move(log), std::move(onProgress));
    out.xlsxPath = converted.path;
    co_return out;
}

} // namespace imports
