// Who may call each route, in one place. ServerContext::route reads it when a
// route is registered, and a route without a row stops the server's start.
//
// Reading is open to every signed-in user; writes that change what everyone
// works with (the company profile, offer and payment settings, shared
// recipients, addresses and schedules, the wholesale exclusion rules, the
// document reader's vendor profiles, deletions from the catalogue and of
// imports, orders administration, users, versions) belong to administrators
// and managers, and published versions and installers to administrators alone.
// Rights that depend on the record (an offer's author, an order's sender) are
// checked by the route itself on top of the row here.
#include "server.h"

#include <map>

namespace {


const std::map<std::string, Right> &rights()
{
    static const std::map<std::string, Right> table{
        // Signing in and the login screen.
        {"POST /auth/login.php", Right::Token},
        {"POST /auth/logout.php", Right::Token},
        {"GET /company/profile_get.php", Right::Token},
        {"POST /support/send_support_mail.php", Right::Token},
        // Files handed out by URL.
        {"GET /company/logo/", Right::Public},
        {"GET /versions/installers/", Right::Public},

        // Company profile, logo, offer and payment settings.
        {"POST /company/profile_save.php", Right::Manager},
        {"POST /company/logo_upload.php", Right::Manager},
        {"GET /ponude_settings_all.php", Right::Session},
        {"GET /ponude_settings_get.php", Right::Session},
        {"POST /ponude_settings_save.php", Right::Manager},

        // The change stream holds a connection for minutes: signed-in users only.
        {"GET /realtime_changes.php", Right::Session},

        // Daily takings. The report's recipients are shared settings;
        // clearing all takings is the administrator's.
        {"GET /daily_sales_list.php", Right::Session},
        {"GET /daily_sales_day.php", Right::Session},
        {"GET /daily_sales_qmr_daily.php", Right::Session},
        {"GET /wholesale_daily.php", Right::Session},
        {"POST /daily_sales_upsert.php", Right::Session},
        {"GET /daily_sales_visitors.php", Right::Session},
        {"POST /daily_sales_visitors.php", Right::Session},
        {"GET /daily_sales_recipients.php", Right::Session},
        {"POST /daily_sales_recipients.php", Right::Manager},
        {"DELETE /daily_sales_recipients.php", Right::Manager},
        {"POST /daily_sales_send_report_upload.php", Right::Session},
        {"POST /daily_sales_clear.php", Right::Admin},
        {"GET /daily_sales_schedule_get.php", Right::Session},
        {"POST /daily_sales_schedule_update.php", Right::Manager},

        // Dashboard.
        {"GET /overview.php", Right::Session},
        {"GET /sales_week_series.php", Right::Session},
        {"GET /visitors_week_series.php", Right::Session},
        {"GET /top_items.php", Right::Session},
        {"GET /order_suggestions_preview.php", Right::Session},

        // Activity log: everyone writes, administrators and managers read.
        {"POST /logs/create.php", Right::Session},
        {"GET /logs/list.php", Right::Manager},
        {"GET /logs/recent_logins.php", Right::Manager},
        {"GET /logs/stats.php", Right::Manager},

        // Orders: every user sends one and mails it; the administration,
        // the shared recipients and supplier inquiries are managers'.
        {"GET /order_count.php", Right::Manager},
        {"GET /order_recipients.php", Right::Session},
        {"POST /order_recipients.php", Right::Manager},
        {"DELETE /order_recipients.php", Right::Manager},
        {"POST /order_send.php", Right::Session},
        {"POST /order_send_email.php", Right::Session},
        {"POST /order_send_email_upload.php", Right::Session},
        {"GET /order_list.php", Right::Manager},
        {"GET /order_get.php", Right::Manager},
        {"POST /order_update.php", Right::Manager},
        {"DELETE /order_delete.php", Right::Manager},
        {"POST /order_send_supplier_inquiry.php", Right::Manager},

        // Offers: the author or a manager accepts and deletes (checked per
        // offer); items are edited by any user who unlocked the offer.
        {"GET /ponude_list.php", Right::Session},
        {"GET /ponude_items.php", Right::Session},
        {"POST /ponuda_create.php", Right::Session},
        {"POST /ponuda_replace.php", Right::Session},
        {"POST /ponude_stavke_update.php", Right::Session},
        {"POST /ponude_status.php", Right::Session},
        {"DELETE /ponude_delete.php", Right::Session},
        {"GET /ponude_dashboard_summary.php", Right::Session},
        {"GET /ponude_accepted_by_month.php", Right::Session},
        {"GET /ponude_dashboard_top_kupci.php", Right::Session},
        {"GET /ponude_month_accepted_summary.php", Right::Session},

        // Catalogue: everyone adds and edits, managers delete; the vendor
        // profiles of the document reader and the suppliers' purchase
        // addresses are shared settings.
        {"GET /kupci_list.php", Right::Session},
        {"GET /primatelji_search.php", Right::Session},
        {"POST /kupac_create.php", Right::Session},
        {"POST /primatelji_create.php", Right::Session},
        {"POST /kupac_update.php", Right::Session},
        {"POST /kupac_delete.php", Right::Manager},
        {"GET /doc_parse/list.php", Right::Session},
        {"POST /doc_parse/upsert.php", Right::Manager},
        // The document reader's parse: the file or its text, by any signed-in user.
        {"POST /doc_parse/parse.php", Right::Session},
        {"GET /dobavljaci_search1.php", Right::Session},
        {"GET /dobavljaci_search.php", Right::Session},
        {"POST /dobavljaci_create.php", Right::Session},
        {"POST /dobavljaci_update.php", Right::Session},
        {"DELETE /dobavljaci_delete.php", Right::Manager},
        {"POST /dobavljaci_ensure.php", Right::Session},
        {"GET /primke_supplier_emails.php", Right::Session},
        {"POST /primke_supplier_emails.php", Right::Manager},
        {"DELETE /primke_supplier_emails.php", Right::Manager},
        {"GET /artikli_list.php", Right::Session},
        {"POST /artikl_create.php", Right::Session},
        {"POST /artikl_update.php", Right::Session},
        {"DELETE /artikl_delete.php", Right::Manager},
        {"POST /artikl_price_add.php", Right::Session},
        {"GET /artikli_history.php", Right::Session},
        {"GET /artikli_search.php", Right::Session},
        {"GET /sku_rollup_search.php", Right::Session},
        {"GET /povrat_robe_list.php", Right::Session},
        {"GET /povrat_robe_items.php", Right::Session},
        {"POST /povrat_robe_insert.php", Right::Session},
        {"POST /povrat_robe_delete.php", Right::Manager},

        // Service intake forms: each user works with their own (the routes
        // check the record's owner).
        {"GET /servis_forms/list.php", Right::Session},
        {"GET /servis_forms/get.php", Right::Session},
        {"POST /servis_forms/create.php", Right::Session},
        {"POST /servis_forms/update_pdf_meta.php", Right::Session},
        {"POST /servis_forms/delete.php", Right::Session},

        // Goods receipts.
        {"GET /primke_meta.php", Right::Session},
        {"GET /primke_imports.php", Right::Session},
        {"GET /primke_suppliers.php", Right::Session},
        {"GET /primke_suppliers_summary.php", Right::Session},
        {"GET /primke_stats.php", Right::Session},
        {"GET /primke_docs_light.php", Right::Session},
        {"GET /primke_doc_lines.php", Right::Session},
        {"GET /primke_supplier_skus.php", Right::Session},
        {"POST /primke_upload_chunk.php", Right::Session},
        {"POST /primke_year_delete.php", Right::Manager},

        // Retail and wholesale analyses and their imports; the exclusion rules
        // that every import applies are shared settings.
        {"GET /sales_stats.php", Right::Session},
        {"GET /sales_daily.php", Right::Session},
        {"GET /sales_top.php", Right::Session},
        {"GET /sales_list.php", Right::Session},
        {"GET /sales_product_stats.php", Right::Session},
        {"GET /sales_product_daily.php", Right::Session},
        {"GET /sales_product_lines.php", Right::Session},
        {"POST /sales_import_start.php", Right::Session},
        {"POST /sales_upsert_lines.php", Right::Session},
        {"GET /sales_import_finalize.php", Right::Session},
        {"GET /sales_import_list.php", Right::Session},
        {"DELETE /sales_import_delete.php", Right::Manager},
        {"GET /sales_meta.php", Right::Session},
        {"GET /wholesale_stats.php", Right::Session},
        {"GET /wholesale_top.php", Right::Session},
        {"GET /wholesale_docs.php", Right::Session},
        {"GET /wholesale_customers.php", Right::Session},
        {"GET /wholesale_customer_details.php", Right::Session},
        {"GET /wholesale_doc_details.php", Right::Session},
        {"GET /wholesale_list.php", Right::Session},
        {"GET /wholesale_exclusion_rules.php", Right::Session},
        {"POST /wholesale_exclusion_rules.php", Right::Manager},
        {"DELETE /wholesale_exclusion_rules.php", Right::Manager},
        {"POST /wholesale_import_start.php", Right::Session},
        {"POST /wholesale_upsert_lines.php", Right::Session},
        {"GET /wholesale_import_finalize.php", Right::Session},
        {"GET /wholesale_import_list.php", Right::Session},
        {"DELETE /wholesale_import_delete.php", Right::Manager},
        {"GET /wholesale_meta.php", Right::Session},

        // Stock. Every user's stock screen queues the changed articles again;
        // a full re-computation ("full" = 1) is checked by the route.
        {"GET /stock_list.php", Right::Session},
        {"GET /stock_kpis.php", Right::Session},
        {"GET /rollup_status.php", Right::Session},
        {"GET /rollup_force.php", Right::Session},

        // Users and versions.
        {"GET /users/list.php", Right::Manager},
        {"POST /users/create.php", Right::Manager},
        {"POST /users/update.php", Right::Manager},
        {"POST /users/delete.php", Right::Manager},
        {"POST /users/restore.php", Right::Manager},
        {"GET /versions/latest.php", Right::Session},
        {"GET /versions/list.php", Right::Manager},
        {"POST /versions/create.php", Right::Admin},
        {"POST /versions/update.php", Right::Admin},
        {"POST /versions/delete.php", Right::Admin},
        {"POST /versions/upload_installer.php", Right::Admin},
    };
    return table;
}

} // namespace

std::optional<Right> rightOf(const std::string &method, const std::string &path)
{
    const auto it = rights().find(method + " " + path);
    return it == rights().end() ? std::nullopt : std::optional<Right>(it->second);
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
