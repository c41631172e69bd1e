#pragma once
#include <QWidget>

// Stands in for a feature screen that is not part of the program yet: shows
// the feature's title on the usual soft page, under the real screen's name.
class FeaturePlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    FeaturePlaceholderScreen(const QString &screenName, const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};
