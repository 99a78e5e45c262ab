#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace veskar::console::ui {

// The console's pictures, drawn from the SVG resources: "logo", "quick", "quick-hover",
// "full", "full-hover", "custom", "custom-hover".
QPixmap artwork(const QString& name, QSize size);
// The product's icon (the shield) for the windows and the tray.
QIcon productIcon();

} // namespace veskar::console::ui
