#include "utils/csv_reader.h"

#include <QStringDecoder>

namespace tesmor::csv {

namespace {

// Used when the system's converters lack the code page (Qt without ICU):
// the upper half of Windows-1250; 0 marks the five unassigned bytes.
constexpr char16_t kCp1250High[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

[[maybe_unused]] QString decodeCp1250(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            *o++ = b;
        } else {
            const char16_t u = kCp1250High[b - 0x80];
            *o++ = u ? u : char16_t(0xFFFD);
        }
    }
    return out;
}

} // namespace

QString decode(const QByteArray &bytes, TextEncoding *used)
{
    QStringDecoder utf8(QStringDecoder::Utf8); // drops a leading BOM
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        if (used)
            *used = TextEncoding::Utf8;
        return text;
    }
    if (used)
        *used = TextEncoding::Windows1250;
    QStringDecoder cp1250("windows-1250");
    return cp1250.isValid() ? cp1250(bytes) : decodeCp1250(bytes);
}

QString unifyLineEnds(QString text)
{
    if (!text.contains(u'\r'))
        return text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QStringView firstLine(QStringView text)
{
    const qsizetype nl = text.indexOf(u'\n');
    return nl < 0 ? text : text.left(nl);
}

QChar detectDelimiter(QStringView line)
{
    qsizetype commas = 0, semis = 0, tabs = 0;
    for (const QChar c : line) {
        if (c == u',')
            ++commas;
        else if (c == u';')
            ++semis;
        else if (c == u'\t')
            ++tabs;
    }
    if (tabs >= semis && tabs >= commas)
        return u'\t';
    if (commas > semis)
        return u',';
    return u';';
}

void splitSimple(QStringView line, QChar delimiter, std::vector<QStringView> &out)
{
    out.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(delimiter, from);
        if (at < 0) {
            out.push_back(line.mid(from));
            return;
        }
        out.push_back(line.mid(from, at - from));
        from = at + 1;
    }
}

void forEachRecord(QStringView text, QChar delimiter,
                   const std::function<bool(const QStringList &)> &onRecord)
{
    QStringList record;
    QString field;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // one record
        record.clear();
        for (;;) {
            // one field
            field.clear();
            if (i < n && text[i] == u'"') {
                ++i;
                for (;;) {
                    const qsizetype q = text.indexOf(u'"', i);
                    if (q < 0) { // unclosed: runs to the end
                        field += text.mid(i);
                        i = n;
                        break;
                    }
                    field += text.mid(i, q - i);
                    i = q + 1;
                    if (i < n && text[i] == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            // plain part (or what follows a closing quote)
            qsizetype j = i;
            while (j < n && text[j] != delimiter && text[j] != u'\n')
                ++j;
            field += text.mid(i, j - i);
            i = j;
            record.append(field);
            if (i < n && text[i] == delimiter) {
                ++i;
                continue;
            }
            break;
        }
        if (i < n) // at "\n"
            ++i;
        if (!onRecord(record))
            return;
    }
}

std::vector<QStringList> readRecords(QStringView text, QChar delimiter)
{
    std::vector<QStringList> out;
    forEachRecord(text, delimiter, [&](const QStringList &r) {
        out.push_back(r);
        return true;
    });
    return out;
}

} // namespace tesmor::csv
