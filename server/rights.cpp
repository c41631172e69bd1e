// Who may call each route, and what it does to stored records, in one place.
// ServerContext::route reads it when a route is registered, and a route
// without a row stops the server's start. What a route writes is what the
// tests of updates enumerate: a route that changes a stored record
// (Writes::Changes) keeps what its request does not carry, whatever its name.
//
// Reading is open to every signed-in user; writes that change what everyone
// works with (the company profile, offer and payment settings, shared
// recipients, addresses and schedules, the wholesale exclusion rules, the
// document reader's vendor profiles, deletions from the catalogue and of
// imports, orders administration, users, versions) belong to administrators
// and managers, and published versions and installers to administrators alone.
// Rights that depend on the record (an offer's author, an order's sender) are
// checked by the route itself on top of the row here, on the record as its
// write transaction finds it (heldRecord).
#include "server.h"

#include <map>

namespace {


struct RouteRule
{
    Right right;
    Writes writes;
};

const std::map<std::string, RouteRule> &rights()
{
    static const std::map<std::string, RouteRule> table{
        // Signing in and the login screen.
        {"POST /auth/login.php", {Right::Token, Writes::Adds}},
        {"POST /auth/logout.php", {Right::Token, Writes::Removes}},
        {"GET /company/profile_get.php", {Right::Token, Writes::Nothing}},
        {"POST /support/send_support_mail.php", {Right::Token, Writes::Adds}},
        // Files handed out by URL.
        {"GET /company/logo/", {Right::Public, Writes::Nothing}},
        {"GET /versions/installers/", {Right::Public, Writes::Nothing}},

        // Company profile, logo, offer and payment settings.
        {"POST /company/profile_save.php", {Right::Manager, Writes::Changes}},
        {"POST /company/logo_upload.php", {Right::Manager, Writes::Changes}},
        {"GET /ponude_settings_all.php", {Right::Session, Writes::Nothing}},
        {"GET /ponude_settings_get.php", {Right::Session, Writes::Nothing}},
        {"POST /ponude_settings_save.php", {Right::Manager, Writes::Changes}},

        // The change stream holds a connection for minutes: signed-in users only.
        {"GET /realtime_changes.php", {Right::Session, Writes::Nothing}},

        // Daily takings. The report's recipients are shared settings;
        // clearing all takings is the administrator's.
        {"GET /daily_sales_list.php", {Right::Session, Writes::Nothing}},
        {"GET /daily_sales_day.php", {Right::Session, Writes::Nothing}},
        {"GET /daily_sales_qmr_daily.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_daily.php", {Right::Session, Writes::Nothing}},
        {"POST /daily_sales_upsert.php", {Right::Session, Writes::Changes}},
        {"GET /daily_sales_visitors.php", {Right::Session, Writes::Nothing}},
        {"POST /daily_sales_visitors.php", {Right::Session, Writes::Changes}},
        {"GET /daily_sales_recipients.php", {Right::Session, Writes::Nothing}},
        {"POST /daily_sales_recipients.php", {Right::Manager, Writes::Adds}},
        {"DELETE /daily_sales_recipients.php", {Right::Manager, Writes::Removes}},
        {"POST /daily_sales_send_report_upload.php", {Right::Session, Writes::Adds}},
        {"POST /daily_sales_clear.php", {Right::Admin, Writes::Removes}},
        {"GET /daily_sales_schedule_get.php", {Right::Session, Writes::Nothing}},
        {"POST /daily_sales_schedule_update.php", {Right::Manager, Writes::Changes}},

        // Dashboard.
        {"GET /overview.php", {Right::Session, Writes::Nothing}},
        {"GET /sales_week_series.php", {Right::Session, Writes::Nothing}},
        {"GET /visitors_week_series.php", {Right::Session, Writes::Nothing}},
        {"GET /top_items.php", {Right::Session, Writes::Nothing}},
        {"GET /order_suggestions_preview.php", {Right::Session, Writes::Nothing}},

        // Activity log: everyone writes, administrators and managers read.
        {"POST /logs/create.php", {Right::Session, Writes::Adds}},
        {"GET /logs/list.php", {Right::Manager, Writes::Nothing}},
        {"GET /logs/recent_logins.php", {Right::Manager, Writes::Nothing}},
        {"GET /logs/stats.php", {Right::Manager, Writes::Nothing}},

        // Orders: every user sends one and mails it; the administration,
        // the shared recipients and supplier inquiries are managers'.
        {"GET /order_count.php", {Right::Manager, Writes::Nothing}},
        {"GET /order_recipients.php", {Right::Session, Writes::Nothing}},
        {"POST /order_recipients.php", {Right::Manager, Writes::Adds}},
        {"DELETE /order_recipients.php", {Right::Manager, Writes::Removes}},
        {"POST /order_send.php", {Right::Session, Writes::Adds}},
        {"POST /order_send_email.php", {Right::Session, Writes::Adds}},
        {"POST /order_send_email_upload.php", {Right::Session, Writes::Adds}},
        {"GET /order_list.php", {Right::Manager, Writes::Nothing}},
        {"GET /order_get.php", {Right::Manager, Writes::Nothing}},
        {"POST /order_update.php", {Right::Manager, Writes::Changes}},
        {"DELETE /order_delete.php", {Right::Manager, Writes::Removes}},
        {"POST /order_send_supplier_inquiry.php", {Right::Manager, Writes::Adds}},

        // Offers: the author or a manager accepts and deletes (checked per
        // offer); items are edited by any user who unlocked the offer.
        {"GET /ponude_list.php", {Right::Session, Writes::Nothing}},
        {"GET /ponude_items.php", {Right::Session, Writes::Nothing}},
        {"POST /ponuda_create.php", {Right::Session, Writes::Adds}},
        {"POST /ponuda_replace.php", {Right::Session, Writes::Changes}},
        {"POST /ponude_stavke_update.php", {Right::Session, Writes::Changes}},
        {"POST /ponude_status.php", {Right::Session, Writes::Changes}},
        {"DELETE /ponude_delete.php", {Right::Session, Writes::Removes}},
        {"GET /ponude_dashboard_summary.php", {Right::Session, Writes::Nothing}},
        {"GET /ponude_accepted_by_month.php", {Right::Session, Writes::Nothing}},
        {"GET /ponude_dashboard_top_kupci.php", {Right::Session, Writes::Nothing}},
        {"GET /ponude_month_accepted_summary.php", {Right::Session, Writes::Nothing}},

        // Catalogue: everyone adds and edits, managers delete; the vendor
        // profiles of the document reader and the suppliers' purchase
        // addresses are shared settings.
        {"GET /kupci_list.php", {Right::Session, Writes::Nothing}},
        {"GET /primatelji_search.php", {Right::Session, Writes::Nothing}},
        {"POST /kupac_create.php", {Right::Session, Writes::Adds}},
        {"POST /primatelji_create.php", {Right::Session, Writes::Adds}},
        {"POST /kupac_update.php", {Right::Session, Writes::Changes}},
        {"POST /kupac_delete.php", {Right::Manager, Writes::Removes}},
        {"GET /doc_parse/list.php", {Right::Session, Writes::Nothing}},
        {"POST /doc_parse/upsert.php", {Right::Manager, Writes::Changes}},
        // The document reader's parse: the file or its text, by any signed-in user.
        {"POST /doc_parse/parse.php", {Right::Session, Writes::Nothing}},
        {"GET /dobavljaci_search1.php", {Right::Session, Writes::Nothing}},
        {"GET /dobavljaci_search.php", {Right::Session, Writes::Nothing}},
        {"POST /dobavljaci_create.php", {Right::Session, Writes::Adds}},
        {"POST /dobavljaci_update.php", {Right::Session, Writes::Changes}},
        {"DELETE /dobavljaci_delete.php", {Right::Manager, Writes::Removes}},
        {"POST /dobavljaci_ensure.php", {Right::Session, Writes::Adds}},
        {"GET /primke_supplier_emails.php", {Right::Session, Writes::Nothing}},
        {"POST /primke_supplier_emails.php", {Right::Manager, Writes::Adds}},
        {"DELETE /primke_supplier_emails.php", {Right::Manager, Writes::Removes}},
        {"GET /artikli_list.php", {Right::Session, Writes::Nothing}},
        {"POST /artikl_create.php", {Right::Session, Writes::Adds}},
        {"POST /artikl_update.php", {Right::Session, Writes::Changes}},
        {"DELETE /artikl_delete.php", {Right::Manager, Writes::Removes}},
        {"POST /artikl_price_add.php", {Right::Session, Writes::Adds}},
        {"GET /artikli_history.php", {Right::Session, Writes::Nothing}},
        {"GET /artikli_search.php", {Right::Session, Writes::Nothing}},
        {"GET /sku_rollup_search.php", {Right::Session, Writes::Nothing}},
        {"GET /povrat_robe_list.php", {Right::Session, Writes::Nothing}},
        {"GET /povrat_robe_items.php", {Right::Session, Writes::Nothing}},
        {"POST /povrat_robe_insert.php", {Right::Session, Writes::Adds}},
        {"POST /povrat_robe_delete.php", {Right::Manager, Writes::Removes}},

        // Service intake forms: each user works with their own (the routes
        // check the record's owner).
        {"GET /servis_forms/list.php", {Right::Session, Writes::Nothing}},
        {"GET /servis_forms/get.php", {Right::Session, Writes::Nothing}},
        {"POST /servis_forms/create.php", {Right::Session, Writes::Adds}},
        {"POST /servis_forms/update_pdf_meta.php", {Right::Session, Writes::Changes}},
        {"POST /servis_forms/delete.php", {Right::Session, Writes::Removes}},

        // Goods receipts.
        {"GET /primke_meta.php", {Right::Session, Writes::Nothing}},
        {"GET /primke_imports.php", {Right::Session, Writes::Nothing}},
        {"GET /primke_suppliers.php", {Right::Session, Writes::Nothing}},
        {"GET /primke_suppliers_summary.php", {Right::Session, Writes::Nothing}},
        {"GET /primke_stats.php", {Right::Session, Writes::Nothing}},
        {"GET /primke_docs_light.php", {Right::Session, Writes::Nothing}},
        {"GET /primke_doc_lines.php", {Right::Session, Writes::Nothing}},
        {"GET /primke_supplier_skus.php", {Right::Session, Writes::Nothing}},
        {"POST /primke_upload_chunk.php", {Right::Session, Writes::Adds}},
        {"DELETE /primke_upload_discard.php", {Right::Session, Writes::Removes}},
        {"GET /primke_uploads_unfinished.php", {Right::Session, Writes::Nothing}},
        {"POST /primke_year_delete.php", {Right::Manager, Writes::Removes}},

        // Retail and wholesale analyses and their imports; the exclusion rules
        // that every import applies are shared settings.
        {"GET /sales_stats.php", {Right::Session, Writes::Nothing}},
        {"GET /sales_daily.php", {Right::Session, Writes::Nothing}},
        {"GET /sales_top.php", {Right::Session, Writes::Nothing}},
        {"GET /sales_list.php", {Right::Session, Writes::Nothing}},
        {"GET /sales_product_stats.php", {Right::Session, Writes::Nothing}},
        {"GET /sales_product_daily.php", {Right::Session, Writes::Nothing}},
        {"GET /sales_product_lines.php", {Right::Session, Writes::Nothing}},
        {"POST /sales_import_start.php", {Right::Session, Writes::Adds}},
        {"POST /sales_upsert_lines.php", {Right::Session, Writes::Adds}},
        {"GET /sales_import_finalize.php", {Right::Session, Writes::Adds}},
        {"GET /sales_import_list.php", {Right::Session, Writes::Nothing}},
        {"DELETE /sales_import_delete.php", {Right::Manager, Writes::Removes}},
        {"DELETE /sales_import_discard.php", {Right::Session, Writes::Removes}},
        {"GET /sales_import_unfinished.php", {Right::Session, Writes::Nothing}},
        {"GET /sales_meta.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_stats.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_top.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_docs.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_customers.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_customer_details.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_doc_details.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_list.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_exclusion_rules.php", {Right::Session, Writes::Nothing}},
        {"POST /wholesale_exclusion_rules.php", {Right::Manager, Writes::Changes}},
        {"DELETE /wholesale_exclusion_rules.php", {Right::Manager, Writes::Removes}},
        {"POST /wholesale_import_start.php", {Right::Session, Writes::Adds}},
        {"POST /wholesale_upsert_lines.php", {Right::Session, Writes::Adds}},
        {"GET /wholesale_import_finalize.php", {Right::Session, Writes::Adds}},
        {"GET /wholesale_import_list.php", {Right::Session, Writes::Nothing}},
        {"DELETE /wholesale_import_delete.php", {Right::Manager, Writes::Removes}},
        {"DELETE /wholesale_import_discard.php", {Right::Session, Writes::Removes}},
        {"GET /wholesale_import_unfinished.php", {Right::Session, Writes::Nothing}},
        {"GET /wholesale_meta.php", {Right::Session, Writes::Nothing}},

        // Stock. Every user's stock screen queues the changed articles again;
        // a full re-computation ("full" = 1) is checked by the route.
        {"GET /stock_list.php", {Right::Session, Writes::Nothing}},
        {"GET /stock_kpis.php", {Right::Session, Writes::Nothing}},
        {"GET /rollup_status.php", {Right::Session, Writes::Nothing}},
        {"GET /rollup_force.php", {Right::Session, Writes::Changes}},

        // Users and versions.
        {"GET /users/list.php", {Right::Manager, Writes::Nothing}},
        {"POST /users/create.php", {Right::Manager, Writes::Adds}},
        {"POST /users/update.php", {Right::Manager, Writes::Changes}},
        {"POST /users/delete.php", {Right::Manager, Writes::Removes}},
        {"POST /users/restore.php", {Right::Manager, Writes::Changes}},
        {"GET /versions/latest.php", {Right::Session, Writes::Nothing}},
        {"GET /versions/list.php", {Right::Manager, Writes::Nothing}},
        {"POST /versions/create.php", {Right::Admin, Writes::Adds}},
        {"POST /versions/update.php", {Right::Admin, Writes::Changes}},
        {"POST /versions/delete.php", {Right::Admin, Writes::Removes}},
        {"POST /versions/upload_installer.php", {Right::Admin, Writes::Adds}},
    };
    return table;
}

} // namespace

std::vector<std::pair<std::string, std::string>> tableRoutes()
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[key, rule] : rights()) {
        const auto space = key.find(' ');
        out.emplace_back(key.substr(0, space), key.substr(space + 1));
    }
    return out;
}

std::optional<Right> rightOf(const std::string &method, const std::string &path)
{
    const auto it = rights().find(method + " " + path);
    return it == rights().end() ? std::nullopt : std::optional<Right>(it->second.right);
}

std::optional<Writes> writesOf(const std::string &method, const std::string &path)
{
    const auto it = rights().find(method + " " + path);
    return it == rights().end() ? std::nullopt : std::optional<Writes>(it->second.writes);
}

const char *writesName(Writes writes)
{
    switch (writes) {
    case Writes::Nothing: return "nothing";
    case Writes::Adds: return "adds";
    case Writes::Changes: return "changes";
    case Writes::Removes: return "removes";
    }
    return "?";
}

const char *rightName(Right right)
{
    switch (right) {
    case Right::Public: return "public";
    case Right::Token: return "token";
    case Right::Session: return "session";
    case Right::Manager: return "manager";
    case Right::Admin: return "admin";
    }
    return "?";
}

std::optional<Session> actorIn(Db::Transaction &tx, const Session &actor, httplib::Response &res)
{
    const auto row = tx.db().one("SELECT role FROM users WHERE id = ? AND active = 1", {actor.userId});
    if (!row) {
        sendError(res, 403, "Nemate ovlasti: vaš korisnički račun više ne postoji");
        return std::nullopt;
    }
    Session now = actor;
    now.role = row.value("role", std::string()).get<std::string>();
    return now;
}

std::optional<HeldRecord> heldRecord(Db::Transaction &tx, const Session &actor, const RecordKind &kind, long long id,
                                     httplib::Response &res)
{
    auto now = actorIn(tx, actor, res);
    if (!now)
        return std::nullopt;
    auto row = tx.db().one(std::string("SELECT ") + kind.authorColumn + " AS author FROM " + kind.table +
                               " WHERE id = ?",
                           {id});
    if (!row) {
        sendError(res, 404, kind.missing);
        return std::nullopt;
    }
    const bool byActor = row.value("author", Json()) == Json(now->userId);
    return HeldRecord{row.rowOr(Json()), std::move(*now), byActor};
}
