#pragma once

#include "platform/Dialogs.h"

#include <ostream>
#include <string>

namespace veskar::scanner::cli {

// The message boxes of the scanner's actions, for programs without a window: each message
// is a line on the error stream, prefixed with the program's name; questions are answered
// No. Remembers whether a warning or error was shown, for the exit status.
class ConsoleDialogs : public platform::Dialogs {
public:
    ConsoleDialogs(std::ostream& err, std::string program)
        : m_err(err), m_program(std::move(program)) {}
    void showMessage(const std::string& title, const std::string& text,
                     platform::DialogIcon icon) override {
        if (icon == platform::DialogIcon::Warning || icon == platform::DialogIcon::Error)
            m_troubled = true;
        m_err << m_program << ": " << title << ": " << text << "\n";
        m_err.flush();
    }
    bool askYesNo(const std::string& title, const std::string& text,
                  platform::DialogIcon icon) override {
        showMessage(title, text, icon);
        return false;
    }
    bool troubled() const { return m_troubled; }

private:
    std::ostream& m_err;
    std::string m_program;
    bool m_troubled = false;
};

} // namespace veskar::scanner::cli
