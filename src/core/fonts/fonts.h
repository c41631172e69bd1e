#pragma once
#include <QString>
#include <stdexcept>

namespace tesmor {

// Adds the bundled "Kanit" faces (the core library's resources) to the font
// database once; start-up, the theme and the document writers call it, so
// PDFs come out the same with or without a window. Needs a QGuiApplication.
void ensureFonts();

// The two faces a printed document is set in.
struct DocumentFaces
{
    QString regularPath = QStringLiteral(":/fonts/Kanit_400Regular.ttf");
    QString boldPath = QStringLiteral(":/fonts/Kanit_700Bold.ttf");
};

// A font file that cannot be loaded.
class FontError : public std::runtime_error
{
public:
    explicit FontError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

// Loads both faces and answers the family to set text in (bold through the
// weight). Throws FontError naming the file that did not load.
QString loadDocumentFaces(const DocumentFaces &faces);

} // namespace tesmor
