#pragma once

class QApplication;

namespace veskar::ui {

// Gives the program the product's look: a light style sheet shared by the three programs and
// a font that shows Chinese text.
void applyProductStyle(QApplication& app);

} // namespace veskar::ui
