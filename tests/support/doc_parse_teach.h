#pragma once
// A vendor profile taught from a document's text as the wizard teaches it
// (the prefill for the shop `own`, the sample row scanned) and saved through
// the API, for the tests that read documents end to end.
#include "core/text/bounded_regex.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/utils/doc_parse_rules.h"
#include "support/test_env.h"

#include <QtGlobal>

inline VendorProfile taughtProfile(DocParseApi &api, const QString &raw, const QString &own)
{
    VendorProfile p;
    QString sample;
    ponude::docparse::prefillFromRaw(raw, p, sample, own);
    RegexBudget budget;
    const auto scan = ponude::docparse::autoScanItemRow(
        {.sample = sample, .uomRegex = p.text(QStringLiteral("uom_regex")),
         .numberRegex = p.text(QStringLiteral("number_regex"))},
        budget);
    if (scan.outcome != ponude::docparse::AutoScanResult::Outcome::ok)
        qFatal("the sample row does not scan: %s (%s)", qPrintable(scan.message), qPrintable(sample));
    p.texts[QStringLiteral("item_row_regex")] = scan.itemRowRegex;
    p.texts[QStringLiteral("postprocess_json")] = scan.postprocessJson;
    await(api.upsertVendorProfile(ponude::docparse::teachPayload(p, QString()), 2));
    return p;
}
