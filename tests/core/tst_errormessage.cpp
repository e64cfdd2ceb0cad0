/*
 * Checks the text currentErrorMessage() gives for the exception being handled. A data row pairs a
 * function that throws with the message expected, and the test asks for the message inside the
 * catch block, because the call takes no argument and so depends on the exception in flight.
 */
#include "platform/core/ErrorMessage.h"

#include <QTest>
#include <functional>
#include <new>
#include <stdexcept>

using namespace quelvar::core;

// Lets a QTest data column, which stores its values by meta type, hold the throwing function.
Q_DECLARE_METATYPE(std::function<void()>)

class TestErrorMessage : public QObject {
    Q_OBJECT

private slots:
    // What the user reads for each kind of error: ours keep their text, memory running out is said in
    // Portuguese, anything else keeps what it says.
    void messageForEachKindOfError_data() {
        QTest::addColumn<std::function<void()>>("raise");
        QTest::addColumn<QString>("message");
        QTest::newRow("out of memory") << std::function<void()>([] { throw std::bad_alloc(); })
                                       << "Memória insuficiente para concluir a operação";
        // std::bad_array_new_length derives from std::bad_alloc, so both share one message.
        QTest::newRow("array too long") << std::function<void()>([] { throw std::bad_array_new_length(); })
                                        << "Memória insuficiente para concluir a operação";
        QTest::newRow("the program's own")
            << std::function<void()>([] { throw EDatabaseError(QStringLiteral("sem tabela")); })
            << "sem tabela";
        QTest::newRow("another library's")
            << std::function<void()>([] { throw std::runtime_error("falhou"); }) << "falhou";
    }
    void messageForEachKindOfError() {
        QFETCH(std::function<void()>, raise);
        QFETCH(QString, message);
        try {
            raise();
        } catch (...) {
            QCOMPARE(currentErrorMessage(), message);
        }
    }
};

QTEST_GUILESS_MAIN(TestErrorMessage)
#include "tst_errormessage.moc"
