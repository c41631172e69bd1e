#pragma once
// The preferences of the quick imports: for each import the folder and the
// name of the one file it reads, set in the settings and read by the import
// screens.
#include <QString>

namespace imports {

struct ImportFileKeys
{
    QString folder;
    QString filename;
};

inline const ImportFileKeys kPrimkeFileKeys{QStringLiteral("primke_import_folder"),
                                            QStringLiteral("primke_import_filename")};
inline const ImportFileKeys kSalesFileKeys{QStringLiteral("sales_import_folder"),
                                           QStringLiteral("sales_import_filename")};
inline const ImportFileKeys kWholesaleFileKeys{QStringLiteral("wholesale_import_folder"),
                                               QStringLiteral("wholesale_import_filename")};

} // namespace imports
