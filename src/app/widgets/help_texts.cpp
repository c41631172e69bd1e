/*
 * Turns a screen's help key into a title and paragraphs and shows them in a modal dialog. The text
 * comes from a constant table built on first use; a key that is not in it gets general text, so a
 * lookup yields something to show either way. The dialog coroutine stacks one text widget per
 * paragraph, wraps the stack in a scrolling body that reports its full height, and waits until the
 * overlay closes. The close button is made before the overlay it must close, so the two are joined
 * through a shared callback filled in once the dialog is up.
 */
#include "app/widgets/help_texts.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/ds_text.h"
#include "utils/text_utils.h"

#include <QScrollArea>
#include <QVBoxLayout>

// Returns a reference to the one shared list, so callers can walk it without copying, and the
// reference stays good until the program's static objects are destroyed.
const QList<QPair<QString, HelpContent>> &HelpTexts::table()
{
    // Built on the first call and kept; C++ guarantees that this initialization runs once even if
    // threads race to it. The first string of an entry is the lookup key and the second is the
    // title shown, and they may differ: "Doc parse - Pregled" opens under "Pregled parsiranja".
    // Rewording a displayed title is therefore harmless, while changing a key sends callers that
    // still pass the old one to the general text.
    static const QList<QPair<QString, HelpContent>> t = {
        {QStringLiteral("Prijava u Tesmor"), {QStringLiteral("Prijava"), {QStringLiteral("Ovaj ekran služi za prijavu u sustav."), QStringLiteral("Unesi korisničko ime i lozinku pa klikni „Prijava” ili pritisni Enter."), QStringLiteral("Ako prijava ne prolazi, provjeri velika slova (Caps Lock) i pokušaj ponovno.")}}},
        {QStringLiteral("Nadzorna ploča"), {QStringLiteral("Nadzorna ploča"), {QStringLiteral("Ovdje vidiš brzi pregled najvažnijih brojki i stanja."), QStringLiteral("Kartice su sažeci; klikni na stavke ili module za detalje."), QStringLiteral("Koristi podatke kao orijentir prije ulaska u dublje izvještaje.")}}},
        {QStringLiteral("Administratorski pregled"), {QStringLiteral("Administratorski pregled"), {QStringLiteral("Ovaj ekran prikazuje stanje korisnika i osnovnu aktivnost sustava."), QStringLiteral("Grafovi i kartice služe za brzi uvid u trendove."), QStringLiteral("Za detalje otvori tab „Aktivnosti” ili „Korisnici”.")}}},
        {QStringLiteral("Logovi aktivnosti"), {QStringLiteral("Logovi aktivnosti"), {QStringLiteral("Ovdje pratiš tko je radio što i kada."), QStringLiteral("Koristi filtere i pretragu za sužavanje rezultata."), QStringLiteral("Stranice koristiš za pregled starijih zapisa.")}}},
        {QStringLiteral("Upravljač korisnicima"), {QStringLiteral("Upravljač korisnicima"), {QStringLiteral("Ovdje upravljaš korisničkim računima."), QStringLiteral("Pretraži, dodaj, uredi ili obriši korisnika po potrebi."), QStringLiteral("Promjene su odmah vidljive u sustavu.")}}},
        {QStringLiteral("Verzioniranje aplikacije"), {QStringLiteral("Verzioniranje aplikacije"), {QStringLiteral("Ovdje upravljaš verzijama aplikacije i instalacijama."), QStringLiteral("Možeš dodati novu verziju, ažurirati podatke ili obrisati staru."), QStringLiteral("Za svaku verziju možeš postaviti linkove i napomene.")}}},
        {QStringLiteral("Dnevna prodaja"), {QStringLiteral("Dnevna prodaja"), {QStringLiteral("Ovdje unosiš i pratiš dnevne prodajne podatke."), QStringLiteral("Na vrhu biraš period (dnevno, tjedno, mjesečno…)."), QStringLiteral("Koristi osvježi kako bi povukao zadnje podatke.")}}},
        {QStringLiteral("Postavke"), {QStringLiteral("Postavke"), {QStringLiteral("Ovdje mijenjaš opće postavke aplikacije."), QStringLiteral("Dio opcija otvara dodatne ekrane s detaljima."), QStringLiteral("Promjene se primjenjuju odmah ili nakon spremanja.")}}},
        {QStringLiteral("Auto slanje izvještaja"), {QStringLiteral("Auto slanje izvještaja"), {QStringLiteral("Postavi kada i kome se automatski šalju izvještaji."), QStringLiteral("Provjeri vremensku zonu i sljedeće zakazano slanje."), QStringLiteral("Možeš dodati ili ukloniti primatelje po potrebi.")}}},
        {QStringLiteral("Primatelji narudžbi"), {QStringLiteral("Primatelji narudžbi"), {QStringLiteral("Ovdje definiraš e‑mail primatelje za narudžbe."), QStringLiteral("Dodaj novi e‑mail ili ukloni postojeći."), QStringLiteral("Popis se koristi kod slanja narudžbi.")}}},
        {QStringLiteral("Izrada deklaracija"), {QStringLiteral("Izrada deklaracija"), {QStringLiteral("Ovdje izrađuješ deklaracije za artikle."), QStringLiteral("Unesi ili učitaj podatke, prilagodi ispis i generiraj dokument."), QStringLiteral("Provjeri pregled prije ispisa.")}}},
        {QStringLiteral("Izrada naljepnica"), {QStringLiteral("Izrada naljepnica"), {QStringLiteral("Ovdje kreiraš naljepnice za artikle."), QStringLiteral("Odaberi tip naljepnice i podatke koje želiš prikazati."), QStringLiteral("Nakon pregleda možeš ispisati ili spremiti.")}}},
        {QStringLiteral("Pregled naljepnica"), {QStringLiteral("Pregled naljepnica"), {QStringLiteral("Ovdje vidiš kako će naljepnice izgledati prije ispisa."), QStringLiteral("Možeš mijenjati prikazna polja i postavke."), QStringLiteral("Kad si zadovoljan, pokreni ispis.")}}},
        {QStringLiteral("Prilagođene naljepnice"), {QStringLiteral("Prilagođene naljepnice"), {QStringLiteral("Ovdje dodaješ i uređuješ vlastite tipove naljepnica."), QStringLiteral("Možeš definirati format, veličine i elemente."), QStringLiteral("Izmjene se primjenjuju u izradi naljepnica.")}}},
        {QStringLiteral("Servisi"), {QStringLiteral("Servisi"), {QStringLiteral("Ovaj ekran je ulaz u servisne dokumente."), QStringLiteral("Odaberi pregled, unos ili postavke servisa."), QStringLiteral("Svaka opcija vodi na svoj detaljni ekran.")}}},
        {QStringLiteral("Popis PDF datoteka"), {QStringLiteral("Popis PDF datoteka"), {QStringLiteral("Ovdje vidiš spremljene servisne PDF dokumente."), QStringLiteral("Možeš otvoriti ili preuzeti postojeće datoteke."), QStringLiteral("Koristi pretragu za brže pronalaženje.")}}},
        {QStringLiteral("Servisni obrazac"), {QStringLiteral("Servisni obrazac"), {QStringLiteral("Ovdje unosiš novi servisni zapis."), QStringLiteral("Ispuni podatke o korisniku, uređaju i kvaru."), QStringLiteral("Na kraju spremi i po potrebi ispiši.")}}},
        {QStringLiteral("Servisni dokumenti"), {QStringLiteral("Servisni dokumenti"), {QStringLiteral("Ovdje pregledavaš sve servisne zapise."), QStringLiteral("Možeš filtrirati i otvoriti detalje pojedinog dokumenta."), QStringLiteral("Odaberi zapis za pregled ili ispis.")}}},
        {QStringLiteral("Detalji dokumenta"), {QStringLiteral("Detalji dokumenta"), {QStringLiteral("Ovdje vidiš sve podatke o odabranom dokumentu."), QStringLiteral("Provjeri korisnika, uređaj, opremu i napomene."), QStringLiteral("Ako treba, koristi akcije za ispis ili izmjene.")}}},
        {QStringLiteral("Postavke PDF-a za servisne obrasce"), {QStringLiteral("Postavke PDF-a (servis)"), {QStringLiteral("Ovdje postavljaš mapu i naziv PDF datoteka za servis."), QStringLiteral("Promjene se koriste kod spremanja i ispisa servisnih obrazaca."), QStringLiteral("Preporuka: odaberi mapu dostupnu svim korisnicima.")}}},
        {QStringLiteral("Povrat robe"), {QStringLiteral("Povrat robe"), {QStringLiteral("Ovdje unosiš novi povrat robe."), QStringLiteral("Odaberi artikle, količine i razlog povrata."), QStringLiteral("Nakon spremanja možeš pregledati ili ispisati dokument.")}}},
        {QStringLiteral("Pregled povrata robe"), {QStringLiteral("Pregled povrata robe"), {QStringLiteral("Ovdje pregledavaš sve povrate robe."), QStringLiteral("Koristi filtere i pretragu za brže pronalaženje."), QStringLiteral("Klikni zapis za detalje ili izmjene.")}}},
        {QStringLiteral("Pregled zaliha"), {QStringLiteral("Pregled zaliha"), {QStringLiteral("Ovdje vidiš stanje zaliha i preporuke za naručivanje."), QStringLiteral("Koristi filtre i stupce za brzu analizu."), QStringLiteral("Možeš izraditi narudžbu iz odabranih stavki.")}}},
        {QStringLiteral("Narudžbe (Lite)"), {QStringLiteral("Narudžbe (Lite)"), {QStringLiteral("Ovdje brzo kreiraš jednostavne narudžbe."), QStringLiteral("Odaberi stavke i količine pa spremi ili pošalji."), QStringLiteral("Idealno za brze i manje narudžbe.")}}},
        {QStringLiteral("Admin narudžbe"), {QStringLiteral("Admin narudžbe"), {QStringLiteral("Ovdje administriraš sve narudžbe."), QStringLiteral("Možeš mijenjati status, napomene i količine."), QStringLiteral("Dostupan je i izvoz, uključujući po dobavljaču.")}}},
        {QStringLiteral("Primke"), {QStringLiteral("Primke"), {QStringLiteral("Ovdje uvoziš i pregledavaš primke."), QStringLiteral("Provjeri sažetak i eventualne greške u importu."), QStringLiteral("Klikni na primku za detalje.")}}},
        {QStringLiteral("Detalji primke"), {QStringLiteral("Detalji primke"), {QStringLiteral("Ovdje vidiš detalje odabrane primke."), QStringLiteral("Provjeri artikle, količine, datume i dobavljača."), QStringLiteral("Po potrebi osvježi podatke ili pregledaj povezane stavke.")}}},
        {QStringLiteral("Detalji dobavljača"), {QStringLiteral("Detalji dobavljača"), {QStringLiteral("Ovdje vidiš informacije o dobavljaču i pripadajućim primkama."), QStringLiteral("Koristi stranice za pregled starijih zapisa."), QStringLiteral("Klikni primku za detalje.")}}},
        {QStringLiteral("Dobavljači"), {QStringLiteral("Dobavljači"), {QStringLiteral("Ovdje održavaš popis dobavljača."), QStringLiteral("Dodaj novog, uredi postojeće ili obriši."), QStringLiteral("Podaci se koriste u ponudama i narudžbama.")}}},
        {QStringLiteral("Kupci"), {QStringLiteral("Kupci"), {QStringLiteral("Ovdje održavaš popis kupaca."), QStringLiteral("Možeš dodati, urediti ili obrisati kupca."), QStringLiteral("Kupci se koriste u ponudama i dokumentima.")}}},
        {QStringLiteral("Artikli i cijene"), {QStringLiteral("Artikli i cijene"), {QStringLiteral("Ovdje pregledavaš artikle i njihove cijene."), QStringLiteral("Koristi pretragu i filtre za pronalazak."), QStringLiteral("Po potrebi uredi cijenu ili dodaj novi artikl.")}}},
        {QStringLiteral("Nova ponuda"), {QStringLiteral("Nova ponuda"), {QStringLiteral("Ovdje kreiraš novu ponudu."), QStringLiteral("Unesi osnovne podatke, dodaj stavke i provjeri izračun."), QStringLiteral("Na kraju spremi ili pošalji ponudu.")}}},
        {QStringLiteral("Pregled ponuda"), {QStringLiteral("Pregled ponuda"), {QStringLiteral("Ovdje pregledavaš sve ponude."), QStringLiteral("Koristi pretragu i statuse za filtriranje."), QStringLiteral("Klikni ponudu za detalje ili izmjene.")}}},
        {QStringLiteral("Detalji ponude"), {QStringLiteral("Detalji ponude"), {QStringLiteral("Ovdje vidiš sve stavke i podatke odabrane ponude."), QStringLiteral("Možeš provjeriti iznose, status i napomene."), QStringLiteral("Po potrebi spremi izmjene ili ispiši dokument.")}}},
        {QStringLiteral("PDF ponude"), {QStringLiteral("PDF ponude"), {QStringLiteral("Ovdje postavljaš mapu i izgled PDF ponuda."), QStringLiteral("Promjene se koriste kod generiranja ponuda."), QStringLiteral("Preporuka: postavi mapu dostupnu korisnicima.")}}},
        {QStringLiteral("Profil tvrtke"), {QStringLiteral("Profil tvrtke"), {QStringLiteral("Ovdje uređuješ podatke tvrtke i izgled dokumenata."), QStringLiteral("Postavi logo, naslov i dodatne informacije."), QStringLiteral("Promjene se vide na PDF dokumentima.")}}},
        {QStringLiteral("Analiza MP"), {QStringLiteral("Analiza MP"), {QStringLiteral("Ovdje analiziraš prodaju po periodima."), QStringLiteral("Filtrom odaberi raspon i usporedi rezultate."), QStringLiteral("Detalji po artiklu dostupni su klikom na stavku.")}}},
        {QStringLiteral("Detalji artikla"), {QStringLiteral("Detalji artikla"), {QStringLiteral("Ovdje vidiš detalje prodaje i kretanja za odabrani artikl."), QStringLiteral("Promijeni period kako bi usporedio rezultate."), QStringLiteral("Grafovi i kartice pomažu pri brzom uvidu.")}}},
        {QStringLiteral("Zalihe (snapshot)"), {QStringLiteral("Zalihe (snapshot)"), {QStringLiteral("Ovdje vidiš trenutni snapshot zaliha."), QStringLiteral("Osvježi za najnovije podatke."), QStringLiteral("Koristi pregled za brzu kontrolu stanja.")}}},
        {QStringLiteral("Doc parse - Pregled"), {QStringLiteral("Pregled parsiranja"), {QStringLiteral("Ovdje vidiš kako je dokument parsiran."), QStringLiteral("Provjeri prepoznata polja i ispravnost podataka."), QStringLiteral("Ako nešto ne valja, vrati se na učenje profila.")}}},
        {QStringLiteral("Doc parse - Profili"), {QStringLiteral("Profili parsiranja"), {QStringLiteral("Ovdje upravljaš profilima za parsiranje dokumenata."), QStringLiteral("Dodaj novi profil ili uredi postojeći."), QStringLiteral("Profil definira pravila prepoznavanja polja.")}}},
        {QStringLiteral("Doc parse - Učenje"), {QStringLiteral("Učenje parsiranja"), {QStringLiteral("Ovdje učiš sustav kako prepoznati dokumente."), QStringLiteral("Označi ključna polja i spremi profil."), QStringLiteral("Nakon učenja možeš odmah testirati rezultat.")}}},
    };
    return t;
}

// The key is compared as it comes, with case and spaces counting, and only the title is trimmed.
// "Postavke" finds its entry; "postavke" or "Postavke " falls through to the general text. On a
// match the caller's title is ignored and the entry's own is used. The result is returned by
// value, so the caller may keep or change it without touching the table.
HelpContent HelpTexts::resolve(const QString &helpKey, const QString &title)
{
    // A plain walk in table order, so if a key were entered twice the earlier entry would win and
    // the later one would never be reached from here.
    for (const auto &entry : table())
        if (entry.first == helpKey)
            return entry.second;
    // Trimmed before the empty test, so a title made only of spaces also ends up as "Pomoć" and
    // not as a blank heading. With an unknown key and the title "  Izvoz ", the heading is "Izvoz"
    // over the three general paragraphs.
    const QString t = tesmor::trim(title);
    return {t.isEmpty() ? QStringLiteral("Pomoć") : t,
            {QStringLiteral("Ovaj ekran služi za pregled i rad s odabranim podacima."),
             QStringLiteral("Koristi pretragu, filtre i akcije na vrhu ekrana (ako postoje)."),
             QStringLiteral("Za detalje odaberi stavku ili otvori zapis.")}};
}

namespace {
// A scrolling body that asks for the height of all its lines, so the dialog
// grows to fit and scrolls only when the window is too low.
class HelpBody : public QScrollArea
{
public:
    // The content must already carry its layout when it is passed in: the height calculation below
    // goes through that layout without a null check, and QScrollArea expects the layout to be set
    // before the widget is handed over. The scroll area becomes the owner of the content.
    explicit HelpBody(QWidget *content)
    {
        setWidget(content);
        // Lets the content take the viewport's width, so paragraphs wrap to the dialog and are not
        // kept at their own preferred width. This is what makes it workable to switch the
        // horizontal bar off below.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The viewport and the content each paint their own background, so both must be told not
        // to, or a plain rectangle would cover the dialog's surface. The content's flag has to be
        // cleared after setWidget, because setWidget turns it on.
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // Preferred vertically, so a layout may squeeze the body below its hint when room is
        // short. The height-for-width flag goes along with the overrides below, which give the
        // actual numbers.
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // A scroll area does not by itself pass on the height its content needs at a given width.
    // Answering true here makes the surrounding layout ask heightForWidth, so a narrower dialog
    // reserves more height for the extra wrapped lines.
    bool hasHeightForWidth() const override { return true; }
    // Asks the content's layout directly, margins included. The viewport plays no part, so the
    // answer is the full text height even while only some of it is visible.
    int heightForWidth(int w) const override { return widget()->layout()->totalHeightForWidth(w); }
    // The height is worked out for the same 400 width that is reported, so the two halves of the
    // hint agree. The real width may differ, and then heightForWidth gives the matching height.
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }
    // Kept small on purpose of the layout rules: if the minimum were the full text height, a low
    // window could not shrink the body and the scrolling would never come into play.
    QSize minimumSizeHint() const override { return QSize(100, 40); }
};
} // namespace

// The strings are taken by value because a coroutine keeps its parameters in its own frame;
// references could dangle once the caller has moved on while the dialog is still open. The context
// is a bare pointer, and this body reads it only before the co_await.
QCoro::Task<void> showHelpDialog(const QWidget *context, QString helpKey, QString title)
{
    const HelpContent content = HelpTexts::resolve(helpKey, title);
    // Read once, when the dialog is built; the text colour computed from it below is not worked
    // out again here if the theme changes while the dialog is open.
    const bool dark = TesmorTokens::isDark(context);
    auto *inner = new QWidget;
    // Giving the parent to the constructor installs the layout on the inner widget at once, which
    // the scrolling body relies on later.
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    // With the layout's own spacing at zero, the explicit 8 after each paragraph is the whole gap.
    // The last paragraph gets one too, so three lines add 3 * 8 = 24 to the height, 8 of it below
    // the text.
    col->setSpacing(0);
    for (const QString &line : content.lines) {
        auto *t = new DsText(line, {13.5, 600, tesmor::withAlpha(TesmorMaterialTheme::scheme(dark).onSurface, 215), 0, 1.35},
                             DsText::Box::padded);
        t->setMaxLines(0);
        t->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Each paragraph must report its height for a given width as well, since the column adds
        // these up to answer the scrolling body. Without that the total would not follow the
        // wrapping and the dialog could come out too short or too tall.
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        t->setSizePolicy(sp);
        col->addWidget(t);
        col->addSpacing(8);
    }
    // Holds an empty function for now. The button's handler needs a way to close an overlay that
    // does not exist yet, so both sides share this holder and its content is filled in later.
    // Capturing the shared pointer by value keeps the holder alive as long as the button's
    // handler.
    auto finish = std::make_shared<std::function<void()>>();
    auto *close = new NeuPrimaryButton({.label = QStringLiteral("Zatvori"), .onPressed = [finish] {
                                            // Calling an empty std::function throws, so a press
                                            // that came before the holder is filled does nothing.
                                            if (*finish)
                                                (*finish)();
                                        }});
    auto *dialog = new NeuDialog({.title = content.title, .message = QString(), .type = NeuDialogType::info,
                                  .body = new HelpBody(inner), .actions = {close}, .maxWidth = 520});
    // A QCoro task starts running when it is called, not when it is awaited, so the dialog can be
    // set up before this line returns. The task is kept in a variable because the overlay has to
    // be fetched between starting it and waiting for it.
    auto task = showNeuDialogModal(context, dialog);
    // Fetched straight after the start, before control returns to the event loop where another
    // dialog could become the current one. Awaiting first would suspend here until the dialog
    // closed, and the close button would have had nothing to call.
    QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
    *finish = [overlay] {
        // The overlay may be closed and deleted some other way while the handler still exists;
        // QPointer then reads as null and the press is ignored. It also holds no ownership, so the
        // callback does not keep the overlay alive.
        if (overlay)
            overlay->finish(NeuModalOverlay::None);
    };
    // Suspends until the dialog is done, which is what lets a caller await the closing. The task
    // is moved because it is a move-only owner of the running coroutine. Its result is dropped:
    // help has nothing to choose, so each way of closing means the same.
    co_await std::move(task);
}
