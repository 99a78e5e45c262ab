// The bare reference of the console benchmark: a Qt window of the console's size and nothing
// else, which writes "veskar-trace first-paint MICROSECONDS" (CLOCK_MONOTONIC) on standard
// error when it first paints, as the console does with VESKAR_CONSOLE_TRACE=1. Used by
// bench/console.sh.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class Window : public QWidget {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "veskar-trace first-paint %lld\n",
                         static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
            std::fflush(stderr);
        }
        return QWidget::event(event);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.setFixedSize(758, 557);
    window.show();
    return app.exec();
}
