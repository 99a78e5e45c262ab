#pragma once

#include <string>

namespace veskar::platform {

enum class DialogIcon { Information, Warning, Error, Question };

// Message boxes and questions, owned by the program's main window. The windows use a Qt
// implementation; tests script the answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const std::string& title, const std::string& text,
                             DialogIcon icon) = 0;
    // Yes and No buttons; true on Yes.
    virtual bool askYesNo(const std::string& title, const std::string& text, DialogIcon icon) = 0;
    // OK and Cancel buttons; true on OK. Where a host has no such box, Yes and No stand in.
    virtual bool askOkCancel(const std::string& title, const std::string& text, DialogIcon icon) {
        return askYesNo(title, text, icon);
    }
};

} // namespace veskar::platform
