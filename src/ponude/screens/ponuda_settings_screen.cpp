#include "ponude/screens/ponuda_settings_screen.h"
#include "utils/work_group.h"
#include "utils/hr_format.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/file_chooser.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_slider.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/pdf/company_header.h"
#include "core/preferences.h"
#include "core/offers/ponuda_api.h"
#include "ponude/vm/company_profile_vm.h"
#include "ponude/widgets/header_preview.h"
#include "app/widgets/width_switch.h"
#include "utils/coro_utils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <iterator>

using namespace ponude::catalogue;

namespace {

// The header of a settings block: a sunk tile with the icon, then the title.
QWidget *sectionHeader(const QString &icon, const QString &title)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    // A sunk tile holding the icon.
    h->addWidget(dsInset(new DsIcon(icon, 20, accentColor()), QMargins(8, 8, 8, 8), 12));
    h->addWidget(new DsText(title, 15.5, 600, onSurface(240, 230)), 1);
    return row;
}

// The 92 × 62 logo box of the logo row.
class LogoBox : public QWidget
{
public:
    LogoBox() { setFixedSize(92, 62); }
    void set(const std::optional<QByteArray> &bytes, bool busy)
    {
        m_image = pdf::logoPicture(bytes);
        m_busy = busy;
        update();
    }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, TesmorTokens::tint(this, TesmorTokens::accent(this), 18, 12));
        p.setPen(QPen(TesmorTokens::stroke(this), 1));
        p.drawPath(path);
        p.setClipPath(path);
        if (m_busy) {
            p.setPen(QPen(TesmorTokens::accent(this), 2));
            p.drawArc(QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18), 90 * 16, 270 * 16);
        } else if (!m_image.isNull()) {
            const QSizeF s = QSizeF(m_image.size()).scaled(QSizeF(size()) - QSizeF(8, 8), Qt::KeepAspectRatio);
            p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_image);
        } else {
            tesmor::ui::drawIcon(p, QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24), QStringLiteral("image"), 24,
                                 tesmor::ui::onSurface(this, 120));
        }
    }

private:
    QImage m_image;
    bool m_busy = false;
};

// A raised button with a save icon and its label on a light accent tint.
NeuSoftButton *actionButton(const QString &label, std::function<void()> action)
{
    NeuSoftButton::Params p;
    p.label = label;
    p.icon = QStringLiteral("save");
    p.depth = 3;
    p.strokeBorder = true;
    p.onPressed = std::move(action);
    return new NeuSoftButton(p);
}

QWidget *card(QWidget *body) { return new NeuCard(body, NeuCard::Params{QMargins(14, 14, 14, 14), std::nullopt, 0, 20}); }

// Why a user whose role may not change the profile finds its controls off.
const char *const kEditRightsReason = "Profil tvrtke, logo i izgled zaglavlja mijenjaju samo administrator i menadžer.";

// Two fields side by side from 640 px, else one above the other.
QWidget *pair(QWidget *a, QWidget *b)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    auto *host = new WidthSwitch(640, [grid, a, b](bool wide) {
        grid->removeWidget(a);
        grid->removeWidget(b);
        grid->addWidget(a, 0, 0);
        grid->addWidget(b, wide ? 0 : 1, wide ? 1 : 0);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, wide ? 1 : 0);
    });
    host->setLayout(grid);
    grid->addWidget(a, 0, 0);
    grid->addWidget(b, 1, 0);
    return host;
}

} // namespace

PonudaSettingsScreen::PonudaSettingsScreen(CompanyProfileApi &profileApi, CompanyProfileStore &store,
                                           PonudaApi &ponudaApi, Preferences &prefs, QWidget *parent)
    : QWidget(parent), m_vm(new CompanyProfileVM(profileApi, store, ponudaApi, prefs, this))
{
    setObjectName(QStringLiteral("PonudaSettingsScreen"));
    m_chooser = [](QWidget *p) {
        return tesmor::chooser::openFile(p, QStringLiteral("company_logo"), QStringLiteral("Odaberi logo (PNG/JPG)"),
                                         QStringLiteral("Slike (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    };
    build();
    connect(m_vm, &CompanyProfileVM::changed, this, &PonudaSettingsScreen::rebuild);
    connect(m_vm, &CompanyProfileVM::fieldsLoaded, this, &PonudaSettingsScreen::fillFields);
    connect(m_vm, &CompanyProfileVM::message, this, [this](const QString &text, bool error) {
        showNeuSnackBar(this, text, error ? NeuSnackType::error : NeuSnackType::success);
    });
    rebuild();
    tesmor::fireAndForget(m_vm->boot(), "PonudaSettingsScreen: boot");
    // Leaving (back, another rail entry, signing out) asks before typed changes go.
    QPointer<PonudaSettingsScreen> self(this);
    leave_guard::guardPage(
        this, {.hasUnsavedWork = [self] { return self && self->m_vm->hasUnsavedWork(); },
               .message = [] { return QStringLiteral("Profil tvrtke ima promjene koje nisu spremljene."); },
               .save = [self]() -> QCoro::Task<bool> {
                   if (!self)
                       co_return true;
                   self->readForm();
                   co_await self->m_vm->saveAll();
                   co_return !self || !self->m_vm->hasUnsavedWork();
               }});
}

bool PonudaSettingsScreen::refusedPastLimits(const QList<NeuField *> &fields)
{
    // Said as the server would say it, before anything is sent.
    const std::optional<QString> refusal = NeuField::refusalOf(fields);
    if (refusal)
        showNeuSnackBar(this, *refusal, NeuSnackType::error);
    return refusal.has_value();
}

PonudaSettingsScreen::~PonudaSettingsScreen()
{
    m_saveWork->forget(m_saveWorkListener);
    m_vm->dispose();
}

void PonudaSettingsScreen::build()
{
    m_saveWork = std::make_shared<tesmor::WorkGroup>();
    // The save captions follow the shared work: "Spremam…" while it runs.
    m_saveWorkListener = m_saveWork->listen([this](bool) { rebuild(); });
    m_save = new NeuIconAction(QStringLiteral("save"), QStringLiteral("Spremi"), [this] {
        readForm();
        tesmor::fireAndForget(m_vm->saveAll(), "PonudaSettingsScreen: save all");
    });
    m_save->setWorkGroup(m_saveWork);
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Profil tvrtke");
    bar.icon = QStringLiteral("factory");
    bar.actions = {m_save};
    bar.showBack = true;
    bar.onBack = [this] {
        if (auto *stack = PageStack::of(this))
            tesmor::fireAndForget(stack->pop(), "PonudaSettingsScreen back");
    };

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    auto *spinnerHost = new QWidget;
    auto *sp = new QVBoxLayout(spinnerHost);
    sp->addStretch(1);
    sp->addWidget(new DsSpinner(42, 3), 0, Qt::AlignHCenter);
    sp->addStretch(2);
    m_stack->addWidget(spinnerHost);
    buildContent();
    // A failed load in the form's place: fields of nothing loaded would read
    // as the company's and a save would store them.
    QPointer<PonudaSettingsScreen> self(this);
    m_failure = new ListLoadFailure([self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->boot(), "PonudaSettingsScreen: again");
    });
    m_stack->addWidget(m_failure);

    TesmorScreenShell::Params shell;
    shell.appBar = new TesmorNeuAppBar(bar);
    shell.body = body;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TesmorScreenShell(shell));
}

void PonudaSettingsScreen::buildContent()
{
    // ---- company block
    auto *company = new QWidget;
    auto *cc = new QVBoxLayout(company);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(10);
    cc->addWidget(sectionHeader(QStringLiteral("domain"), QStringLiteral("Profil tvrtke")));
    auto *note = new DsText(QString::fromUtf8(kEditRightsReason), 12.5, 600, onSurface(200, 190));
    note->setMaxLines(3);
    note->setObjectName(QStringLiteral("profileRightsNote"));
    note->hide();
    m_rightsNote = note;
    cc->addWidget(note);
    cc->addSpacing(2);
    m_preview = new HeaderPreview;
    cc->addWidget(m_preview);
    cc->addSpacing(2);

    auto *logoRow = new QWidget;
    auto *logoBox = new LogoBox;
    m_logoBox = logoBox;
    auto *texts = new QWidget;
    auto *tcol = new QVBoxLayout(texts);
    tcol->setContentsMargins(0, 0, 0, 0);
    tcol->setSpacing(2);
    tcol->addWidget(new DsText(QStringLiteral("Logo za PDF zaglavlje"), 13.5, 600, onSurface(235, 225)));
    auto *hint = new DsText(QString::fromUtf8("Preporuka: PNG, 1200×300 ili sličan omjer."), 12, 400, onSurface(160, 150));
    hint->setMaxLines(2);
    tcol->addWidget(hint);
    m_logoRefusal = new DsText(QString(), 12, 600, errorColor());
    m_logoRefusal->setMaxLines(3);
    m_logoRefusal->hide();
    tcol->addWidget(m_logoRefusal);
    auto *buttons = new QWidget;
    auto *bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(10);
    m_refreshLogo = new QWidget;
    m_upload = new QWidget;
    bh->addWidget(m_refreshLogo);
    bh->addWidget(m_upload);
    for (QWidget *host : {m_refreshLogo, m_upload}) {
        auto *l = new QVBoxLayout(host);
        l->setContentsMargins(0, 0, 0, 0);
    }
    auto *logoGrid = new QGridLayout;
    logoGrid->setContentsMargins(0, 0, 0, 0);
    logoGrid->setHorizontalSpacing(12);
    logoGrid->setVerticalSpacing(10);
    auto *logoSwitch = new WidthSwitch(560, [logoGrid, logoBox, texts, buttons](bool wide) {
        for (QWidget *w : {static_cast<QWidget *>(logoBox), texts, buttons})
            logoGrid->removeWidget(w);
        logoGrid->addWidget(logoBox, 0, 0);
        logoGrid->addWidget(texts, 0, 1);
        logoGrid->setColumnStretch(1, 1);
        if (wide)
            logoGrid->addWidget(buttons, 0, 2);
        else
            logoGrid->addWidget(buttons, 1, 0, 1, 3, Qt::AlignRight);
    });
    logoSwitch->setLayout(logoGrid);
    logoGrid->addWidget(logoBox, 0, 0);
    logoGrid->addWidget(texts, 0, 1);
    logoGrid->addWidget(buttons, 1, 0, 1, 3, Qt::AlignRight);
    auto *lr = new QVBoxLayout(logoRow);
    lr->setContentsMargins(0, 0, 0, 0);
    lr->addWidget(logoSwitch);
    cc->addWidget(logoRow);
    cc->addSpacing(2);

    struct F
    {
        const char *label;
        const char *icon;
    };
    static const F defs[] = {{"Naziv tvrtke", "badge"},
                             {"OIB", "numbers"},
                             {"Adresa", "place"},
                             {"Extra linija (izdvojeni pogon / adresa…)", "short_text"},
                             {"Telefon", "phone"},
                             {"Email", "email"},
                             {"Web 1 (opcionalno)", "language"},
                             {"Web 2 (opcionalno)", "language"},
                             {"Radno vrijeme (opcionalno)", "schedule"},
                             {"Slogan (opcionalno)", "format_quote"},
                             {"Banka 1 — naziv", "account_balance"},
                             {"Banka 1 — IBAN", "credit_card"},
                             {"Banka 2 — naziv", "account_balance"},
                             {"Banka 2 — IBAN", "credit_card"}};
    m_companyFields.clear();
    static_assert(std::size(defs) == tesmor::limits::company::kProfile.size());
    for (const F &d : defs) {
        NeuFieldParams p;
        p.label = QString::fromUtf8(d.label);
        p.icon = QString::fromLatin1(d.icon);
        p.limit = tesmor::limits::company::kProfile[size_t(&d - defs)];
        // Every keystroke redraws the preview.
        p.onChanged = [this](const QString &) {
            if (!m_filling)
                readForm();
        };
        m_companyFields << new NeuField(p);
    }
    const auto &f = m_companyFields;
    cc->addWidget(f[0]);
    cc->addWidget(pair(f[1], f[2]));
    cc->addWidget(f[3]);
    cc->addWidget(pair(f[4], f[5]));
    cc->addWidget(pair(f[6], f[7]));
    cc->addWidget(f[8]);
    cc->addWidget(f[9]);
    cc->addSpacing(2);
    cc->addWidget(sectionHeader(QStringLiteral("account_balance"), QStringLiteral("Banke (opcionalno)")));
    cc->addSpacing(2);
    cc->addWidget(pair(f[10], f[11]));
    cc->addWidget(pair(f[12], f[13]));
    cc->addSpacing(2);
    m_saveProfile = new QWidget;
    (new QVBoxLayout(m_saveProfile))->setContentsMargins(0, 0, 0, 0);
    cc->addWidget(m_saveProfile, 0, Qt::AlignRight);
    QWidget *companyCard = card(company);

    // ---- style card
    auto *style = new QWidget;
    auto *sc = new QVBoxLayout(style);
    sc->setContentsMargins(0, 0, 0, 0);
    sc->setSpacing(10);
    sc->addWidget(sectionHeader(QStringLiteral("tune"), QStringLiteral("Izgled zaglavlja (PDF + preview)")));
    m_sliders.clear();
    m_sliderValues.clear();
    m_weights.clear();
    struct S
    {
        const char *title;
        int min, max;
        int HeaderStyle::*member;
    };
    auto slider = [this, sc](const S &s) {
        auto *row = new QWidget;
        auto *v = new QVBoxLayout(row);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto *top = new QHBoxLayout;
        top->addWidget(new DsText(QString::fromUtf8(s.title), 13, 600, onSurface(225, 215)), 1);
        auto *value = new DsText(QString(), 13, 700, accentColor());
        top->addWidget(value);
        v->addLayout(top);
        // Tenths of a step: the slider is continuous, its value whole.
        auto *sl = new NeuSlider;
        sl->setRange(s.min * 10, s.max * 10);
        const auto member = s.member;
        connect(sl, &QSlider::valueChanged, this, [this, member](int pos) {
            if (m_filling)
                return;
            HeaderStyle st = m_vm->style();
            st.*member = sliderValue(pos / 10.0);
            m_vm->setStyle(st);
        });
        v->addWidget(sl);
        m_sliders << sl;
        m_sliderValues << value;
        sc->addWidget(row);
    };
    auto weight = [this, sc](const char *title) {
        auto *row = new QHBoxLayout;
        row->addWidget(new DsText(QString::fromUtf8(title), 13, 600, onSurface(225, 215)), 1);
        auto *dd = new NeuDropdown(QStringLiteral("format_bold"));
        row->addWidget(dd);
        m_weights << dd;
        sc->addLayout(row);
    };
    slider({"Logo — veličina", 48, 220, &HeaderStyle::logoSize});
    slider({"Naslov — veličina", 10, 20, &HeaderStyle::titleSize});
    weight("Naslov — debljina");
    slider({"Extra linija — veličina", 7, 14, &HeaderStyle::subtitleSize});
    slider({"Linije — veličina", 6, 12, &HeaderStyle::lineSize});
    slider({"Slogan — veličina", 7, 16, &HeaderStyle::sloganSize});
    weight("Slogan — debljina");
    m_saveStyle = new QWidget;
    (new QVBoxLayout(m_saveStyle))->setContentsMargins(0, 0, 0, 0);
    sc->addWidget(m_saveStyle, 0, Qt::AlignRight);
    QWidget *styleCard = card(style);

    // ---- offer and payment settings
    m_payment = new QWidget;
    auto *pc = new QVBoxLayout(m_payment);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(12);
    m_settingsFields.clear();
    static const F settingDefs[] = {{"Minimalna marža (%)", "percent"},
                                    {"Primatelj", "person"},
                                    {"IBAN", "credit_card"},
                                    {"Model", "numbers"},
                                    {"Poziv na broj (default)", "sell"},
                                    {"Opis plaćanja (npr. Plaćanje po ponudi br. {BROJ})", "notes"}};
    // The minimal margin is a number; the others are stored texts.
    namespace typed = tesmor::limits::offerSettings;
    static constexpr const tesmor::limits::FieldLimit *settingLimits[] = {
        nullptr, &typed::primatelj, &typed::iban, &typed::model, &typed::poziv, &typed::opisPlacanja};
    static_assert(std::size(settingDefs) == std::size(settingLimits));
    for (const F &d : settingDefs) {
        NeuFieldParams p;
        p.label = QString::fromUtf8(d.label);
        p.icon = QString::fromLatin1(d.icon);
        p.limit = settingLimits[&d - settingDefs];
        p.onChanged = [this](const QString &) {
            if (m_filling)
                return;
            QStringList v;
            for (NeuField *s : m_settingsFields)
                v << s->text();
            m_vm->setSettingsFields(v);
        };
        m_settingsFields << new NeuField(p);
    }
    auto saveSettings = [this] {
        if (!refusedPastLimits(m_settingsFields))
            tesmor::fireAndForget(m_vm->saveExtraSettings(), "PonudaSettingsScreen: settings");
    };
    auto *margin = new QWidget;
    auto *mc = new QVBoxLayout(margin);
    mc->setContentsMargins(0, 0, 0, 0);
    mc->setSpacing(10);
    mc->addWidget(sectionHeader(QStringLiteral("percent"), QString::fromUtf8("Minimalna marža")));
    auto *mrow = new QHBoxLayout;
    mrow->setSpacing(10);
    mrow->addWidget(m_settingsFields[0], 1);
    mrow->addWidget(new NeuIconAction(QStringLiteral("save"), QStringLiteral("Spremi"), saveSettings, 44), 0, Qt::AlignBottom);
    mc->addLayout(mrow);
    pc->addWidget(card(margin));
    auto *pay = new QWidget;
    auto *payc = new QVBoxLayout(pay);
    payc->setContentsMargins(0, 0, 0, 0);
    payc->setSpacing(10);
    payc->addWidget(sectionHeader(QStringLiteral("account_balance"), QString::fromUtf8("Podaci o plaćanju (HUB-30)")));
    payc->addWidget(m_settingsFields[1]);
    payc->addWidget(m_settingsFields[2]);
    // The model and the payment reference side by side where both show what
    // is typed, one under the other in the side column of a wide window.
    auto *mpGrid = new QGridLayout;
    mpGrid->setContentsMargins(0, 0, 0, 0);
    mpGrid->setSpacing(10);
    NeuField *model = m_settingsFields[3], *poziv = m_settingsFields[4];
    auto *mp = new WidthSwitch(480, [mpGrid, model, poziv](bool wide) {
        mpGrid->removeWidget(poziv);
        mpGrid->addWidget(poziv, wide ? 0 : 1, wide ? 1 : 0);
        mpGrid->setColumnStretch(1, wide ? 1 : 0);
    });
    mp->setLayout(mpGrid);
    mpGrid->addWidget(model, 0, 0);
    mpGrid->addWidget(poziv, 1, 0);
    mpGrid->setColumnStretch(0, 1);
    payc->addWidget(mp);
    payc->addWidget(m_settingsFields[5]);
    payc->addSpacing(2);
    auto *saveSettingsButton = actionButton(QStringLiteral("Spremi podatke"), saveSettings);
    saveSettingsButton->setWorkGroup(m_saveWork);
    payc->addWidget(saveSettingsButton, 0, Qt::AlignRight);
    pc->addWidget(card(pay));

    // ---- columns
    auto *right = new QWidget;
    auto *rc = new QVBoxLayout(right);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(12);
    rc->addWidget(styleCard);
    rc->addWidget(m_payment);
    rc->addStretch(1);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    m_columns = new WidthSwitch(1100, [grid, companyCard, right](bool wide) {
        grid->removeWidget(companyCard);
        grid->removeWidget(right);
        grid->addWidget(companyCard, 0, 0, Qt::AlignTop);
        grid->addWidget(right, wide ? 0 : 1, wide ? 1 : 0, Qt::AlignTop);
        // From 1100 to 1189 px the two columns share what there is, 760 : 390.
        grid->setColumnStretch(0, wide ? 760 : 1);
        grid->setColumnStretch(1, wide ? 390 : 0);
        companyCard->setMaximumWidth(wide ? 760 : QWIDGETSIZE_MAX);
        right->setMaximumWidth(wide ? 390 : QWIDGETSIZE_MAX);
        right->setMinimumWidth(0);
    });
    auto *inner = new QWidget;
    inner->setLayout(grid);
    inner->setMaximumWidth(1300);
    grid->addWidget(companyCard, 0, 0);
    grid->addWidget(right, 1, 0);
    auto *mcol = new QVBoxLayout(m_columns);
    mcol->setContentsMargins(14, 14, 14, 16);
    mcol->addWidget(inner, 0, Qt::AlignHCenter | Qt::AlignTop);
    mcol->addStretch(1);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_content = inner;
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(m_columns);
    m_stack->addWidget(scroll);
}

bool PonudaSettingsScreen::twoColumns() const { return m_columns->wide(); }

void PonudaSettingsScreen::fillFields()
{
    m_filling = true;
    const CompanyForm &f = m_vm->form();
    const QString values[] = {f.name,    f.oib,       f.address,   f.subtitle,  f.phone,     f.email,     f.web1,
                              f.web2,    f.workHours, f.slogan,    f.bank1Name, f.bank1Iban, f.bank2Name, f.bank2Iban};
    for (int i = 0; i < 14; ++i)
        m_companyFields[i]->setText(values[i]);
    for (int i = 0; i < 6 && i < m_vm->settingsFields().size(); ++i)
        m_settingsFields[i]->setText(m_vm->settingsFields()[i]);
    m_filling = false;
    rebuild();
}

void PonudaSettingsScreen::readForm()
{
    CompanyForm f;
    QString *targets[] = {&f.name,  &f.oib,       &f.address, &f.subtitle,  &f.phone,     &f.email,     &f.web1,
                          &f.web2,  &f.workHours, &f.slogan,  &f.bank1Name, &f.bank1Iban, &f.bank2Name, &f.bank2Iban};
    for (int i = 0; i < 14; ++i)
        *targets[i] = m_companyFields[i]->text();
    m_vm->setForm(f);
}

void PonudaSettingsScreen::rebuild()
{
    m_failure->setText(m_vm->loadFailure().value_or(QString()));
    m_stack->setCurrentWidget(m_vm->loading()          ? m_stack->widget(0)
                              : m_vm->loadFailure()    ? static_cast<QWidget *>(m_failure)
                                                       : m_stack->widget(1));
    const bool edit = m_vm->canEdit();
    const bool saving = m_vm->saving();
    const HeaderStyle &st = m_vm->style();
    m_filling = true;
    const int values[] = {st.logoSize, st.titleSize, st.subtitleSize, st.lineSize, st.sloganSize};
    for (int i = 0; i < m_sliders.size(); ++i) {
        if (m_sliders[i]->value() / 10.0 != values[i] && sliderValue(m_sliders[i]->value() / 10.0) != values[i])
            m_sliders[i]->setValue(values[i] * 10);
        m_sliders[i]->setEnabled(edit && !saving);
        static_cast<DsText *>(m_sliderValues[i])->setText(tesmor::formatIntHr(values[i]));
    }
    const int weights[] = {st.titleWeight, st.sloganWeight};
    for (int i = 0; i < m_weights.size(); ++i) {
        NeuDropdown *dd = m_weights[i];
        dd->setEntries({{QStringLiteral("400"), QStringLiteral("400")},
                        {QStringLiteral("500"), QStringLiteral("500")},
                        {QStringLiteral("600"), QStringLiteral("600")}},
                       QString::number(mappedWeight(weights[i])), QStringLiteral("format_bold"));
        if (edit && !saving) {
            const bool title = i == 0;
            dd->setHandler([this, title](const QString &v) {
                HeaderStyle s = m_vm->style();
                (title ? s.titleWeight : s.sloganWeight) = v.toInt();
                m_vm->setStyle(s);
            });
        } else {
            dd->setHandler({});
        }
    }
    m_filling = false;
    for (NeuField *f : m_companyFields)
        f->setEnabled(edit && !saving);
    m_payment->setVisible(edit);
    m_preview->setState(m_vm->form(), st, m_vm->logo(), m_vm->logoBusy());
    static_cast<LogoBox *>(m_logoBox)->set(m_vm->logo(), m_vm->logoBusy());
    m_logoRefusal->setText(m_vm->logoRefusal().value_or(QString()));
    m_logoRefusal->setVisible(m_vm->logoRefusal().has_value());

    auto replace = [](QWidget *host, QWidget *fresh) {
        for (QWidget *old : host->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            old->deleteLater();
        host->layout()->addWidget(fresh);
    };
    const bool logoFree = edit && !m_vm->logoBusy();
    // A role that may not change the profile finds every control of it off,
    // with the reason beside them, instead of buttons that look pressable and
    // do nothing.
    m_rightsNote->setVisible(!edit);
    const QString offReason = edit ? QString() : QString::fromUtf8(kEditRightsReason);
    auto *refresh = new NeuIconAction(QStringLiteral("refresh"), QString::fromUtf8("Osvježi"),
                                      logoFree ? std::function<void()>([this] {
                                          tesmor::fireAndForget(m_vm->refreshLogo(), "PonudaSettingsScreen: logo refresh");
                                      })
                                               : std::function<void()>());
    replace(m_refreshLogo, refresh);
    auto *upload = new NeuIconAction(QStringLiteral("upload"), QStringLiteral("Učitaj"),
                                     logoFree ? std::function<void()>([this] {
                                         tesmor::fireAndForget(_pickAndUploadLogo(), "PonudaSettingsScreen: logo upload");
                                     })
                                              : std::function<void()>());
    replace(m_upload, upload);
    std::function<void()> saveProfile;
    const bool saveRuns = m_saveWork->busy();
    if (edit)
        saveProfile = [this] {
            readForm();
            if (!refusedPastLimits(m_companyFields))
                tesmor::fireAndForget(m_vm->saveCompanyProfile(), "PonudaSettingsScreen: save profile");
        };
    auto *saveProfileButton =
        actionButton(saveRuns ? QString::fromUtf8("Spremam…") : QStringLiteral("Spremi profil tvrtke"), saveProfile);
    auto *saveStyleButton = actionButton(saveRuns ? QString::fromUtf8("Spremam…") : QStringLiteral("Spremi izgled"),
                                         saveProfile);
    saveProfileButton->setWorkGroup(m_saveWork);
    saveStyleButton->setWorkGroup(m_saveWork);
    for (QWidget *w : {static_cast<QWidget *>(refresh), static_cast<QWidget *>(upload),
                       static_cast<QWidget *>(saveProfileButton), static_cast<QWidget *>(saveStyleButton)})
        if (!edit)
            w->setToolTip(offReason);
    replace(m_saveProfile, saveProfileButton);
    replace(m_saveStyle, saveStyleButton);
    m_save->setOnTap(edit ? std::function<void()>([this] {
        readForm();
        if (!refusedPastLimits(m_settingsFields + m_companyFields))
            tesmor::fireAndForget(m_vm->saveAll(), "PonudaSettingsScreen: save all");
    })
                          : std::function<void()>());
    m_save->setToolTip(edit ? QStringLiteral("Spremi") : offReason);
}

QCoro::Task<void> PonudaSettingsScreen::_pickAndUploadLogo()
{
    if (!m_vm->canEdit())
        co_return;
    const QString path = m_chooser ? m_chooser(this) : QString();
    if (path.isEmpty())
        co_return;
    co_await m_vm->uploadLogo(path);
}
