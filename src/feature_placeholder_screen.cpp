/*
 * Shows a screen that holds nothing but its title, in a card at the top.
 */
#include "feature_placeholder_screen.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/neu_card.h"

#include <QLabel>
#include <QVBoxLayout>

FeaturePlaceholderScreen::FeaturePlaceholderScreen(const QString &screenName, const QString &title, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setObjectName(screenName);
    // Passing this installs the layout on the widget, which owns it and becomes the card's parent.
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("screenTitle"));
    label->setFont(TesmorMaterialTheme::font(22, 700));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(8, 10, 8, 10);
    auto *card = new NeuCard(label);
    col->addWidget(card, 0, Qt::AlignTop);
    // The stretch takes the remaining height below the card.
    col->addStretch();
}
