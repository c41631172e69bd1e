#pragma once
// The printed acknowledgement of a device handed in for service ("POTVRDA O
// PRIMITKU UREĐAJA NA SERVIS"): one A4 body that flows onto further pages,
// laid out from the intake form's values (servis_values.h).
#include "core/fonts/fonts.h"
#include "core/pdf/pdf_layout.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <memory>

namespace pdf {
class PdfDocument;
}

namespace servis {

inline const QString kLetterheadPath = QStringLiteral(":/images/servis_letterhead.png");

// One tick box: a 12 × 12 pt square with a 1 pt black border, holding a
// black 6 × 6 pt dot when ticked.
pdf::NodePtr drawBox(bool ticked);

// The document, not yet laid out. Throws a TesmorException when
// "datumPredaje" is no date-time, "jamstvo" or "jamstveniList" no boolean,
// or the letterhead or a face cannot be loaded.
std::shared_ptr<pdf::PdfDocument> buildServisDocument(const QVariantMap &values,
                                                      const tesmor::DocumentFaces &faces = {},
                                                      const QString &letterheadPath = kLetterheadPath);

// The document laid out and rendered on the documents' worker thread; the
// PDF's bytes. Failures as buildServisDocument, plus a layout failure.
QCoro::Task<QByteArray> generatePdf(QVariantMap values, tesmor::DocumentFaces faces = {});

} // namespace servis
