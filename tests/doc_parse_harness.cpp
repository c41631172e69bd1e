// A manual harness for the supplier-document reader, never installed: opens
// the preview against a running stand-in server (scripts/run), signed in as
// a demo user, with the demo supplier offers written to a folder (one of
// them two pages of 38 items as offers come, two with numbers grouped by
// blanks: 70 items and 38 items; 70 items with names wrapped onto a line of
// their own; 96 items over three pages with their running totals; rows of
// three numbers with letter codes; a scan without text).
//
//   doc_parse_harness --env build-run/.env --user korisnik --password PASS [--files DIR] [--theme dark]
//   doc_parse_harness --text FILE.pdf   (prints the text the reader takes from a PDF)
#include "app/bootstrap.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/theme_controller.h"
#include "app/root/tesmor_app.h"
#include "app/widgets/page_stack.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/fonts/fonts.h"
#include "core/offers/ponuda_api.h"
#include "core/preferences.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/screens/doc_parse_preview_screen.h"
#include "support/doc_parse_fixtures.h"
#include "utils/coro_utils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tesmor"));
    QLocale::setDefault(QLocale(QLocale::Croatian, QLocale::Croatia));
    tesmor::ensureFonts();
    QApplication::setFont(QFont(QStringLiteral("Kanit"), 10));

    QString envPath = QStringLiteral("build-run/.env"), user = QStringLiteral("korisnik"), password, files, theme;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--env"))
            envPath = args[i + 1];
        else if (args[i] == QLatin1String("--user"))
            user = args[i + 1];
        else if (args[i] == QLatin1String("--password"))
            password = args[i + 1];
        else if (args[i] == QLatin1String("--files"))
            files = args[i + 1];
        else if (args[i] == QLatin1String("--theme"))
            theme = args[i + 1];
        else if (args[i] == QLatin1String("--text")) {
            // The text the reader takes from a PDF, as the server gets it.
            QFile pdf(args[i + 1]);
            if (!pdf.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(args[i + 1]));
                return 1;
            }
            std::fputs(DocParseApi::extractPdfText(pdf.readAll()).toUtf8().constData(), stdout);
            std::fputs("\n", stdout);
            return 0;
        }
    }
    QTemporaryDir home;
    Preferences prefs(home.filePath(QStringLiteral("preferences.json")));
    if (!theme.isEmpty())
        prefs.setString(QStringLiteral("theme_mode"), theme);
    ThemeController themes(prefs);
    tesmor::blockingWait(themes.load());
    TesmorNeuTheme::setController(&themes);

    const QHash<QString, QString> env = readEnvFile(envPath);
    ApiClient client(env.value(QStringLiteral("TESMOR_API_BASE_URL")),
                     std::make_shared<StaticTokenStore>(env.value(QStringLiteral("TESMOR_API_TOKEN"))), prefs);
    try {
        const Json answer = tesmor::blockingWait(client.postJson(
            QStringLiteral("/auth/login.php"), Json{{"username", user.toStdString()}, {"password", password.toStdString()}}));
        prefs.setInt(QStringLiteral("user_id"), answer["data"]["user"]["id"].get<qint64>());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(exceptionText(e)));
        return 1;
    }
    if (files.isEmpty())
        files = home.filePath(QStringLiteral("dokumenti"));
    QDir().mkpath(files);
    for (const auto &[name, bytes] : {std::pair{"ponuda_rasvjeta_plus.pdf", fixtures::knownSupplierOfferPdf()},
                                      std::pair{"ponuda_svjetlarnica_brod.pdf", fixtures::unknownSupplierOfferPdf()},
                                      std::pair{"ponuda_elektro_sjever.pdf", fixtures::bigSupplierOfferPdf()},
                                      std::pair{"ponuda_voltmarket_70.pdf", fixtures::pdfOfPages(fixtures::groupedOffer70().pages)},
                                      std::pair{"ponuda_elektro_centar_38.pdf", fixtures::pdfOfPages(fixtures::groupedOffer38().pages)},
                                      std::pair{"ponuda_voltmarket_zapad_70.pdf", fixtures::pdfOfPages(fixtures::wrappedOffer70().pages)},
                                      std::pair{"ponuda_elektro_kvarner_96.pdf", fixtures::pdfOfPages(fixtures::carryOverOffer96().pages)},
                                      std::pair{"ponuda_elektrocentar_sava.pdf", fixtures::pdfOfPages({fixtures::threeNumberOffer().lines})},
                                      std::pair{"ponuda_skenirana.pdf", fixtures::scannedOfferPdf()}}) {
        QFile f(QDir(files).filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    std::printf("supplier offers in %s\n", qPrintable(files));
    std::fflush(stdout);

    DocParseApi api(client);
    PonudaApi ponude(client, prefs);
    CompanyProfileApi profileApi(client);
    CompanyProfileStore profiles(profileApi, prefs);
    // The application's own window: its theme, its dialogs and snack bars.
    TesmorApp window(&themes);
    window.setHome(new PageStack(new DocParsePreviewScreen(api, ponude, profiles, prefs)));
    window.resize(1400, 900);
    window.show();
    const int rc = app.exec();
    client.dispose();
    return rc;
}
