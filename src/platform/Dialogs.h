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
};

} // namespace veskar::platform
