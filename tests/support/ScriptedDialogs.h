#pragma once

#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace veskar::test {

// Answers questions from a script and records every message and question shown.
class ScriptedDialogs : public platform::Dialogs {
public:
    struct Shown {
        std::string title;
        std::string text;
        platform::DialogIcon icon;
        bool question;
    };

    void showMessage(const std::string& title, const std::string& text,
                     platform::DialogIcon icon) override {
        if (!throwOn.empty() && text == throwOn) throw std::runtime_error("dialog failed: " + text);
        shown.push_back({title, text, icon, false});
    }
    bool askYesNo(const std::string& title, const std::string& text,
                  platform::DialogIcon icon) override {
        shown.push_back({title, text, icon, true});
        if (answers.empty()) return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<bool> answers;
    std::vector<Shown> shown;
    // A message whose showing throws instead, as a failing dialog would.
    std::string throwOn;
};

// A clock that stands still at a given local date, noon.
class FixedClock : public platform::Clock {
public:
    explicit FixedClock(std::chrono::year_month_day day)
        : m_now(std::chrono::sys_days(day) + std::chrono::hours(12)) {}
    std::chrono::system_clock::time_point now() const override { return m_now; }

private:
    std::chrono::system_clock::time_point m_now;
};

} // namespace veskar::test
