/*
 * Builds the objects a goods-return flow needs around a running TestServer and hands them out
 * through services(). The constructor first puts the user and the PDF folder into the preferences
 * and registers the canned answers. The callbacks copy the shared pointers to the test's switches
 * and list, so a test can steer and inspect a flow after its services were handed over. What
 * reached the server is read back with requestsTo() and auditLines().
 */
#pragma once
// What the goods-return tests share: the services of a goods-return screen
// over an in-process server with canned answers, the PDF folder set, every
// opened file recorded, and a switch that fails the PDF write part-way.
#include "core/api/api_exception.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/offers/ponuda_api.h"
#include "db/user_activity_logger.h"
#include "povrat_robe/utils/pdf_povrat_robe.h"
#include "povrat_robe/vm/povrat_save_flow.h"
#include "support/canned_answers.h"
#include "support/test_env.h"

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

struct PovratFixture
{
    // Order matters: members are built from top to bottom, and the client takes the server's
    // address and env's preferences, while the API objects below take the client.
    TestEnv env;
    QTemporaryDir pdfDir;
    TestServer server;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    CompanyProfileApi profileApi{*client};
    CompanyProfileStore profiles{profileApi, *env.prefs};
    CannedAnswers canned{server};
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();
    std::shared_ptr<bool> failWrite = std::make_shared<bool>(false);
    std::shared_ptr<bool> viewerShows = std::make_shared<bool>(true); // what the opener answers

    PovratFixture()
    {
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        env.prefs->setString(QStringLiteral("ime_prezime"), QStringLiteral("Ana Anić"));
        env.prefs->setString(QString::fromLatin1(povrat_robe::kPdfFolderKey), pdfDir.path());
        canned.answer("/company/profile_get.php",
                      Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "Tesmor d.o.o."}}}}}});
        canned.answer("/logs/create.php", Json{{"ok", true}});
    }

    PovratServices services()
    {
        auto files = opened;
        auto fail = failWrite;
        auto shows = viewerShows;
        PovratServices s{api, logger, profiles, *env.prefs, {}, [files, shows](QString p) -> QCoro::Task<bool> {
                             files->append(p);
                             co_return *shows;
                         }};
        // The flag is read at each call, so setting *failWrite after services() still makes the
        // next call throw.
        s.pdfOptions.afterBlock = [fail](qint64) {
            if (*fail)
                throw TesmorException(QStringLiteral("Disk je pun."));
        };
        return s;
    }

    std::vector<RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<RecordedRequest> out;
        // The path must match whole: "/logs/create.php" finds only "/public/logs/create.php".
        for (const RecordedRequest &r : server.requests())
            if (r.path == "/public" + path)
                out.push_back(r);
        return out;
    }

    // The audit lines sent, decoded, of one action type ("create", "delete").
    QStringList auditLines(const char *actionType) const
    {
        QStringList out;
        for (const RecordedRequest &r : requestsTo("/logs/create.php")) {
            // A form writes a space as '+' and a plus as %2B, so '+' is replaced before percent
            // decoding: "a%2Bb+c" gives "a+b c". The other order would lose the real plus.
            const QByteArray form = QByteArray::fromPercentEncoding(QByteArray::fromStdString(r.body).replace('+', ' '));
            if (form.contains(QByteArray("action_type=") + actionType))
                out << QString::fromUtf8(form);
        }
        return out;
    }
};
