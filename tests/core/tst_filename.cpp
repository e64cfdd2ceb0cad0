/*
 * Checks that encodeFileName() undoes decodeFileName(), for byte sequences that are not valid
 * UTF-8 as well as for those that are. A row that also gives a text has the decoded name compared
 * with it.
 */
#include "platform/core/FileName.h"

#include <QTest>

using namespace quelvar::core;

class TestFileName : public QObject {
    Q_OBJECT

private slots:
    // Whatever bytes a name holds come back unchanged; valid UTF-8 reads as the text it is.
    void bytesComeBackUnchanged_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // null: not valid UTF-8, only the round trip is checked
        QTest::newRow("ASCII") << QByteArray("relatorio.xls") << QStringLiteral("relatorio.xls");
        QTest::newRow("accents") << QByteArray("Conceição.xls") << QStringLiteral("Conceição.xls");
        QTest::newRow("outside the BMP")
            << QByteArray("\xF0\x9F\x93\x8A.xls") << QStringLiteral("\U0001F4CA.xls");
        QTest::newRow("Latin-1 byte") << QByteArray("n\xFFo.xls") << QString();
        QTest::newRow("sequence cut at the end") << QByteArray("x\xC3") << QString();
        // The literal is split before the b because a hex escape takes in every hex digit that
        // follows it.
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF"
                                                      "b")
                                        << QString();
        QTest::newRow("UTF-8 of a surrogate") << QByteArray("\xED\xA0\x80") << QString();
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString();
        // These bytes spell U+DC80, a low surrogate; all three must come back, not a single byte
        // 80.
        QTest::newRow("bytes that look like an escape") << QByteArray("\xED\xB2\x80") << QString();
    }
    void bytesComeBackUnchanged() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString name = decodeFileName(bytes);
        QCOMPARE(encodeFileName(name), bytes);
        if (!text.isNull()) QCOMPARE(name, text);
    }
};

QTEST_APPLESS_MAIN(TestFileName)
#include "tst_filename.moc"
