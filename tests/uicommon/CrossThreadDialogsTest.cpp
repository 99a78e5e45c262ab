#include "uicommon/CrossThreadDialogs.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace veskar;

namespace {

// Answers yes and notes on which thread it was asked.
class AnsweringDialogs : public platform::Dialogs {
public:
    void showMessage(const std::string&, const std::string&, platform::DialogIcon) override {
        threads.push_back(QThread::currentThread());
    }
    bool askYesNo(const std::string&, const std::string&, platform::DialogIcon) override {
        threads.push_back(QThread::currentThread());
        return true;
    }
    std::vector<QThread*> threads;
};

// Processes the window thread's events until `answer` is ready.
template <typename T> T answerWhileWaiting(std::future<T>& answer) {
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return answer.get();
}

} // namespace

TEST(CrossThreadDialogs, AJobsQuestionIsAnsweredOnTheWindowsThread) {
    AnsweringDialogs dialogs;
    QObject window;
    ui::CrossThreadDialogs crossing(dialogs, &window);
    auto answer = std::async(std::launch::async, [&] {
        crossing.showMessage("t", "m", platform::DialogIcon::Information);
        return crossing.askYesNo("t", "q", platform::DialogIcon::Question);
    });
    EXPECT_TRUE(answerWhileWaiting(answer));
    EXPECT_EQ(dialogs.threads, (std::vector<QThread*>{window.thread(), window.thread()}));
}

// The window's thread stops taking events and waits for the job, as the program does when it
// ends: closing lets the waiting job go with "no", and its dialog never comes up afterwards.
TEST(CrossThreadDialogs, ClosingLetsAWaitingJobGoAndDropsItsDialog) {
    AnsweringDialogs dialogs;
    QObject window;
    ui::CrossThreadDialogs crossing(dialogs, &window);
    std::promise<void> asking;
    auto answer = std::async(std::launch::async, [&] {
        asking.set_value();
        return crossing.askYesNo("t", "q", platform::DialogIcon::Question);
    });
    asking.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the question is posted
    crossing.close();
    EXPECT_FALSE(answer.get());
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.threads.empty());

    // Later calls, from the job's thread or the window's, answer at once.
    auto late = std::async(std::launch::async, [&] {
        crossing.showMessage("t", "m", platform::DialogIcon::Information);
        return crossing.askYesNo("t", "q", platform::DialogIcon::Question);
    });
    EXPECT_FALSE(late.get());
    EXPECT_FALSE(crossing.askYesNo("t", "q", platform::DialogIcon::Question));
    EXPECT_TRUE(dialogs.threads.empty());
}
