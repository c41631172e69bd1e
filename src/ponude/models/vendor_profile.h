#pragma once
#include "utils/json_utils.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// A vendor profile as stored on the server: the patterns that read one
// supplier's documents and a JSON text of further settings. The patterns are
// in the server's dialect ("(?P<name>" opens a named group).
struct VendorProfile
{
    // The stored id's JSON text, sent back unchanged; absent for a new profile.
    std::optional<QString> idJson;
    QHash<QString, QString> texts; // one per textKeys() entry
    bool enabled = true;

    // The twelve text keys, in the order a profile is sent.
    static const QStringList &textKeys();
    QString text(const QString &key) const { return texts.value(key); }

    // Every text member by its text form (missing: empty); the switch read
    // as on for a number whose integer part is 1, JSON true, the texts "",
    // "1" and "true", and a missing value.
    static VendorProfile fromJson(const Json &obj);
    static bool enabledFrom(const Json &v);
    // The test text the editor starts with: "test_sample" of the JSON object
    // in postprocess_json when it is a text, else empty.
    QString storedTestSample() const;
};
