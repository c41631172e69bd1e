#pragma once
// Small pieces the offer screens share: the cross-fade between a screen's
// contents and a transparent scrolling page.
class QScrollArea;
class QStackedLayout;
class QWidget;

namespace ponude_ui {

// Shows page `index` of `pages`; a shown page fades in over `ms`.
void fadeToPage(QStackedLayout *pages, int index, int ms = 220);
// `content` in a frameless, transparent scroll area that follows its width.
QScrollArea *plainScroll(QWidget *content, const char *objectName);

} // namespace ponude_ui
