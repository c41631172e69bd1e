#pragma once
#include <QVariantList>
#include <QWidget>

// Stands in for a feature screen that is not part of the program yet: shows
// the feature's title on the usual soft page. It keeps what the real screen
// would be built with (the main screen's API objects as pointers, numbers as
// they are), so that the wiring is in place when the screen lands.
class FeaturePlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    FeaturePlaceholderScreen(const QString &screenName, const QString &title, QVariantList arguments = {},
                             QWidget *parent = nullptr);
    QString title() const { return m_title; }
    const QVariantList &arguments() const { return m_arguments; }

private:
    QString m_title;
    QVariantList m_arguments;
};
