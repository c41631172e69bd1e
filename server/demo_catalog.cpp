#include "server.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

// The shop's suppliers and article catalogue. Stock, goods receipts, orders
// and offers all speak of the same suppliers and articles, so this file is the
// one owner of both tables; features keep their own figures in tables of
// their own keyed by `suppliers.id` and `articles.sku`.
//
//   suppliers(id, name, oib, place, email)       40 rows, ids 1..40; some
//                                                 without OIB, place or e-mail
//   articles(sku, name, unit, supplier_id,        3,040 rows; a few without
//            purchase_price, retail_price, vat)   supplier or prices
//
// The article codes and names include those of the retail till lines the
// sales seed writes (same code scheme), so an article sold is one in stock.
TESMOR_ROUTES(catalog)
{
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS suppliers(
            id INTEGER PRIMARY KEY,
            name TEXT NOT NULL,
            oib TEXT,
            place TEXT,
            email TEXT);
        CREATE TABLE IF NOT EXISTS articles(
            sku TEXT PRIMARY KEY,
            name TEXT NOT NULL,
            unit TEXT NOT NULL DEFAULT 'KOM',
            supplier_id INTEGER REFERENCES suppliers(id),
            purchase_price REAL,
            retail_price REAL,
            vat REAL NOT NULL DEFAULT 25);
        CREATE INDEX IF NOT EXISTS articles_supplier ON articles(supplier_id);
    )sql");
}

// Before every feature seed: they refer to these rows.
TESMOR_SEED(catalog, 10)
{
    (void)cfg;
    const char *supplierNames[] = {
        "Elektromaterijal d.o.o.", "Kabel-Trade d.o.o.",      "Rasvjeta Plus d.o.o.",   "Šoltanka rasvjeta d.o.o.",
        "Đurić elektro j.d.o.o.",  "Ćosić i sinovi d.o.o.",   "Žarko kabeli d.o.o.",    "Voltiš d.o.o.",
        "Elkor trgovina d.o.o.",   "Luxen Adria d.o.o.",      "Kvarc d.d.",             "Bakrorez d.o.o.",
        "Vodić instalacije d.o.o.", "Iskrić obrt",            "Fotonik solar d.o.o.",   "Strujnić d.o.o.",
        "Ožičko d.o.o.",           "Kabelšped d.o.o.",        "Ferrum alati d.o.o.",    "Linija svjetla d.o.o.",
        "Mrežić telekom d.o.o.",   "Pilot sklopke d.o.o.",    "Čvor elektro d.o.o.",    "Grijanje Čakovec d.o.o.",
        "Instal-Split d.o.o.",     "Osijek kabel d.o.o.",     "Riječka rasvjeta d.o.o.", "Zadarski elektro obrt",
        "Požeška žica d.o.o.",     "Slavonija struja d.o.o.", "Međimurje elektro d.o.o.", "Istra svjetlo d.o.o.",
        "Dalmacija alati d.o.o.",  "Lika energija d.o.o.",    "Posavina kabeli d.o.o.", "Zagorje instal d.o.o.",
        "Kvarner elektro d.o.o.",  "Podravina sklopke d.o.o.", "Banovina rasvjeta obrt", "Sjever trgovina d.d."};
    const char *places[] = {"Zagreb", "Split", "Rijeka", "Osijek", "Zadar", "Varaždin", "Čakovec", "Požega", "Šibenik",
                            "Karlovac"};
    const char *kinds[] = {"Kabel PP-Y 3×1,5",  "Utičnica šuko",      "Prekidač izmjenični", "Žarulja LED E27",
                           "Sklopka FID 40A",  "Razdjelnik 3 mjesta", "Produžni kabel 5 m",  "Svjetiljka stropna",
                           "Spojnica WAGO",    "Cijev gibljiva 20",   "Kutija razvodna",     "Osigurač automatski",
                           "Grijač kupaonski", "Đonovi za ormar",     "Čahura E14",          "Ćelija solarna"};
    const char *makers[] = {"Elkor", "Voltiš", "Žarko", "Luxen", "Đurić", "Ćosić", "Rasvjeta Šoltanka",
                            "Pilot", "Kvarc", "Bakrorez", "Vodić", "Iskrić", "Fotonik", "Strujnić", "Ožičko",
                            "Kabelšped", "Ferrum", "Linija", "Mrežić"};
    const char *variants[] = {"", " bijeli", " crni", " sivi", " IP44", " IP65", " 2 kom", " 10 kom", " 25 m", " 50 m"};

    std::mt19937 rng(20240611);
    std::lock_guard lock(db.mutex());
    db.exec("BEGIN");
    const int supplierCount = int(std::size(supplierNames));
    for (int i = 0; i < supplierCount; ++i) {
        char oib[24];
        std::snprintf(oib, sizeof oib, "%011llu", 10000000000ULL + (unsigned long long)(rng()) * 20ULL);
        const bool noOib = i % 9 == 4;
        const bool noPlace = i % 13 == 7;
        const bool noEmail = i % 6 == 5;
        std::string email = "narudzbe@dobavljac" + std::to_string(i + 1) + ".hr";
        db.run("INSERT INTO suppliers(id, name, oib, place, email) VALUES(?, ?, ?, ?, ?)",
               {i + 1, supplierNames[i], noOib ? Json() : Json(oib), noPlace ? Json() : Json(places[i % 10]),
                noEmail ? Json() : Json(email)});
    }
    int n = 0;
    for (size_t m = 0; m < std::size(makers); ++m)
        for (size_t k = 0; k < std::size(kinds); ++k)
            for (size_t v = 0; v < std::size(variants); ++v, ++n) {
                char sku[64]; // room for any numbers the format could print
                std::snprintf(sku, sizeof sku, "%02zu%02zu%zu", m, k, v);
                const double price = std::round((2.0 + double(rng() % 9000) / 100.0) * 100.0) / 100.0;
                const double cost = std::round(price * (0.55 + double(rng() % 15) / 100.0) * 100.0) / 100.0;
                const bool noSupplier = n % 37 == 11;
                const bool noPrice = n % 53 == 17;
                db.run("INSERT INTO articles(sku, name, unit, supplier_id, purchase_price, retail_price) "
                       "VALUES(?, ?, ?, ?, ?, ?)",
                       {sku, std::string(kinds[k]) + " " + makers[m] + variants[v], k == 0 || k == 9 ? "M" : "KOM",
                        noSupplier ? Json() : Json(int((m * 7 + k * 3) % size_t(supplierCount)) + 1),
                        noPrice ? Json() : Json(cost), noPrice ? Json() : Json(price)});
            }
    db.exec("COMMIT");
}
