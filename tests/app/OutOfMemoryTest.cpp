// SPDX-License-Identifier: Apache-2.0
// Memory running out in an event handler once ended the window with an uncaught std::bad_alloc:
// the application object stops that operation, says so on the error output and in the log, and
// goes on handling events.
#include <QTimer>
#include <QtTest>
#include <new>

#include "app/GuardedApplication.h"

namespace {

class Exhausting : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::bad_alloc();
        return QObject::event(e);
    }
};

}  // namespace

class OutOfMemoryTest : public QObject {
    Q_OBJECT

  public:
    explicit OutOfMemoryTest(ktp::app::GuardedApplication& app) : app_(app) {}

  private slots:
    void anOperationOutOfMemoryIsStoppedAndLogged() {
        ktp::StringLog log;
        app_.SetLog(&log);
        Exhausting target;
        QEvent event(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&target, &event));
        QCOMPARE(log.Text(), std::string(ktp::kOutOfMemoryLine));
        // Posted events too, and the loop goes on with the next one.
        bool later = false;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QTimer::singleShot(0, &target, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(log.Text(),
                 std::string(ktp::kOutOfMemoryLine) + std::string(ktp::kOutOfMemoryLine));
        app_.SetLog(nullptr);
    }

  private:
    ktp::app::GuardedApplication& app_;
};

int main(int argc, char* argv[]) {
    ktp::app::GuardedApplication app(argc, argv);
    OutOfMemoryTest test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "OutOfMemoryTest.moc"
