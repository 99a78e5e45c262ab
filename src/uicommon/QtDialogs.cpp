/*
 * Shows platform::Dialogs requests as modal QMessageBox boxes parented to the owner set on
 * QtDialogs, with the platform icon mapped to Qt's. Each exec() runs the box's own event loop, so
 * a call returns only when its box closes.
 */
#include "uicommon/QtDialogs.h"

#include <QMessageBox>

namespace veskar::ui {

namespace {

QMessageBox::Icon iconOf(platform::DialogIcon icon) {
    switch (icon) {
    case platform::DialogIcon::Information:
        return QMessageBox::Information;
    case platform::DialogIcon::Warning:
        return QMessageBox::Warning;
    case platform::DialogIcon::Error:
        return QMessageBox::Critical;
    case platform::DialogIcon::Question:
        return QMessageBox::Question;
    }
    // Every listed DialogIcon returns above; NoIcon is reached only for a value outside those
    // cases.
    return QMessageBox::NoIcon;
}

} // namespace

void QtDialogs::showMessage(const std::string& title, const std::string& text,
                            platform::DialogIcon icon) {
    QMessageBox box(iconOf(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, m_owner);
    box.exec();
}

bool QtDialogs::askYesNo(const std::string& title, const std::string& text,
                         platform::DialogIcon icon) {
    QMessageBox box(iconOf(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    // Any result other than Yes, including closing the box, gives false.
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::askOkCancel(const std::string& title, const std::string& text,
                            platform::DialogIcon icon) {
    QMessageBox box(iconOf(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok | QMessageBox::Cancel, m_owner);
    // As with askYesNo, only the Ok button gives true.
    return box.exec() == QMessageBox::Ok;
}

} // namespace veskar::ui
