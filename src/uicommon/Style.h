#pragma once

class QApplication;

namespace veskar::ui {

// Gives the program the product's look: a light style sheet shared by the three programs, a
// font that shows Chinese text, and Qt's own texts in Simplified Chinese.
void applyProductStyle(QApplication& app);

} // namespace veskar::ui
