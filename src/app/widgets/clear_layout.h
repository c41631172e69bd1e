#pragma once

// Clears a layout, deleting its widgets and nested layouts.
class QLayout;
void clearLayout(QLayout *layout);
