// main() of the window tests: a QApplication on the offscreen platform, and the platform's
// note on every show() filtered out.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

QtMessageHandler previous = nullptr;

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("propagateSizeHints")) return;
    if (previous) previous(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    previous = qInstallMessageHandler(filter);
    // The console's web panels: their browser's sandbox refuses to run as root.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
