#pragma once
// What the documents list and the details show of a form, as texts, and
// the list's sort.
#include "servisni_obrazac/models/servis_form.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace servis {

inline const QString kDash = QStringLiteral("—");

// The device, or "Servisni obrazac" when the form names none.
QString cardTitle(const ServisForm &f);
// The customer, the phone and "SN: " + serial, the non-empty ones joined by " • ".
QString cardSubtitle(const ServisForm &f);
// "dd.MM.yyyy" of the hand-over date.
QString listDate(const ServisForm &f);
QString warrantyText(const ServisForm &f); // "U garanciji" / "Van garancije"

// The details' eight label/value rows; only an empty text becomes "—".
QList<QPair<QString, QString>> detailRows(const ServisForm &f);
// A set's items in UTF-16 code-unit order.
QStringList sortedChips(const QStringList &items);
// A free text trimmed, or "—" when nothing is left.
QString textBlock(const QString &text);

// The list's order, always descending: "uredaj" by the device, "korisnik"
// by the customer (trimmed, lower-cased, by UTF-16 code units; equal texts
// newest first), anything else by the hand-over date.
QList<ServisForm> sortForms(QList<ServisForm> rows, const QString &key);

} // namespace servis
