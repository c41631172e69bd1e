#include "app/widgets/neu_dropdown.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

using tesmor::withAlpha;

namespace {

constexpr int kValueRole = Qt::UserRole + 1;
constexpr int kIconRole = Qt::UserRole + 2;

// Rows of the open list: icon and label; the shown value tinted with the
// accent, bolder, with a check mark.
class DropEntryDelegate : public QStyledItemDelegate
{
public:
    // Room of a row around its label: the inset of the highlight, the icon
    // before the label and the check mark after it.
    static constexpr int inset = 4, textLeft = 38, checkRoom = 30;
    static QFont labelFont(bool chosen) { return TesmorMaterialTheme::font(13, chosen ? 700 : 500); }
    // A row wide enough for the label even when it is the chosen (bolder) one.
    static int rowWidth(const QString &label)
    {
        return int(std::ceil(QFontMetricsF(labelFont(true)).horizontalAdvance(label))) + 2 * inset + textLeft + checkRoom;
    }

    DropEntryDelegate(QComboBox *combo) : QStyledItemDelegate(combo), m_combo(combo) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &i) const override
    {
        return QSize(rowWidth(i.data(Qt::DisplayRole).toString()), 38);
    }
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const QWidget *w = m_combo;
        const bool dark = TesmorTokens::isDark(w);
        const QColor accent = TesmorTokens::accent(w);
        const bool selected = index.row() == m_combo->currentIndex();
        const bool hovered = opt.state & QStyle::State_MouseOver;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(opt.rect).adjusted(inset, 2, -inset, -2);
        if (selected || hovered) {
            p->setPen(Qt::NoPen);
            p->setBrush(selected ? withAlpha(accent, dark ? 40 : 28) : withAlpha(TesmorTokens::text(w), 14));
            p->drawRoundedRect(r, 10, 10);
        }
        const QString icon = index.data(kIconRole).toString();
        TesmorIcons::paint(*p, QRectF(r.left() + 10, r.center().y() - 9, 18, 18), icon,
                           selected ? accent : withAlpha(TesmorTokens::text(w), dark ? 170 : 150), 18);
        p->setFont(labelFont(selected));
        p->setPen(withAlpha(TesmorTokens::text(w), selected ? 245 : (dark ? 205 : 190)));
        const QRectF tr(r.left() + textLeft, r.top(), r.width() - textLeft - checkRoom, r.height());
        p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        if (selected)
            TesmorIcons::paint(*p, QRectF(r.right() - 26, r.center().y() - 9, 18, 18), QStringLiteral("check"), accent, 18);
        p->restore();
    }

private:
    QComboBox *m_combo;
};

// A choice longer than the box ends in an ellipsis instead of being cut
// off mid-character. (The wheel reaches it only while it holds the focus:
// the application's rule, app/widgets/wheel_guard.h.)
class ElidingCombo : public QComboBox
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight, field.width() - 4);
        p.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }
};

} // namespace

NeuDropdown::NeuDropdown(const QString &icon, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_combo(new ElidingCombo)
{
    setFixedHeight(50);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(50, 6, 10, 6);
    lay->addWidget(m_combo);
    m_combo->setFrame(false);
    m_combo->setFocusPolicy(Qt::StrongFocus); // no focus from the wheel
    m_combo->setFont(TesmorMaterialTheme::font(13, 600));
    m_combo->setMaxVisibleItems(9); // about 360 high
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(6);
    auto *view = new QListView;
    m_combo->setView(view);
    m_combo->setItemDelegate(new DropEntryDelegate(m_combo));
    m_combo->setStyleSheet(QStringLiteral(
        "QComboBox { background: transparent; border: none; padding-left: 2px; }"
        "QComboBox::drop-down { border: none; width: 22px; }"
        "QComboBox QAbstractItemView { border: 1px solid rgba(128,128,128,60); border-radius: 14px; padding: 4px; outline: 0; }"));
    connect(m_combo, &QComboBox::activated, this, [this](int i) {
        if (m_updating || !m_handler || i < 0)
            return;
        auto handler = m_handler;
        handler(m_combo->itemData(i, kValueRole).toString());
    });
}

void NeuDropdown::setEntries(const QList<std::pair<QString, QString>> &entries, const QString &current,
                             const QString &icon)
{
    m_updating = true;
    bool same = m_combo->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = m_combo->itemText(i) == entries[i].first && m_combo->itemData(i, kValueRole).toString() == entries[i].second;
    if (!same) {
        m_combo->clear();
        for (const auto &[label, value] : entries) {
            m_combo->addItem(label);
            m_combo->setItemData(m_combo->count() - 1, value, kValueRole);
            m_combo->setItemData(m_combo->count() - 1, icon, kIconRole);
        }
    }
    int idx = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].second == current)
            idx = i;
    // A value that is not among the entries shows nothing.
    m_combo->setCurrentIndex(idx);
    m_updating = false;
    fitListToEntries();
}

void NeuDropdown::fitListToEntries()
{
    // The open list is as wide as its widest row, not only as the closed box,
    // plus its border and padding (1 + 4 a side) and a scroll bar when the
    // entries do not all fit.
    int widest = 0;
    for (int i = 0; i < m_combo->count(); ++i)
        widest = std::max(widest, DropEntryDelegate::rowWidth(m_combo->itemText(i)));
    QAbstractItemView *view = m_combo->view();
    int chrome = 2 * (1 + 4);
    if (m_combo->count() > m_combo->maxVisibleItems())
        chrome += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    view->setMinimumWidth(widest + chrome);
    if (m_wideAsEntries) {
        // The box's text field: its drop arrow (22), padding (2) and the
        // 4 px it keeps before an ellipsis, with a little air.
        int text = 0;
        for (int i = 0; i < m_combo->count(); ++i)
            text = std::max(text, m_combo->fontMetrics().horizontalAdvance(m_combo->itemText(i)));
        m_combo->setMinimumWidth(text + 22 + 2 + 4 + 8);
    }
}

void NeuDropdown::setWideAsEntries(bool on)
{
    m_wideAsEntries = on;
    fitListToEntries();
}

void NeuDropdown::setHandler(std::function<void(const QString &)> onChanged)
{
    m_handler = std::move(onChanged);
    m_combo->setEnabled(bool(m_handler));
    update();
}

QString NeuDropdown::shownLabel() const { return m_combo->currentIndex() >= 0 ? m_combo->currentText() : QString(); }

void NeuDropdown::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const bool enabled = isChoosable();
    NeuStyle s = TesmorNeuPlus::style(this, enabled ? NeuState::raised : NeuState::flat, 14);
    s.depth = enabled ? std::min(std::abs(s.depth), 3.0) : 0;
    if (!enabled)
        s.border = {true, TesmorTokens::stroke(this), 1.0};
    NeuPaint::surface(p, QRectF(rect()).adjusted(3, 3, -3, -3), s, dark);
    const QColor accent = TesmorTokens::accent(this);
    const QRectF box(8, (height() - 34) / 2.0, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(TesmorTokens::tint(this, accent, 26, 18));
    p.drawRoundedRect(box, 10, 10);
    TesmorIcons::paint(p, box.adjusted(8, 8, -8, -8), m_icon, accent, 18);
}
