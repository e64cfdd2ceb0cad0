// A second client on the test's X server, to read what the program under test shows from outside it:
//   xprobe clipboard                  prints the text on the clipboard
//   xprobe advance FAMILY PIXELS TEXT prints how wide the text is drawn in that font, in pixels
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    if (args.value(1) == QLatin1String("clipboard")) {
        out << QGuiApplication::clipboard()->text();
        return 0;
    }
    if (args.value(1) == QLatin1String("advance") && args.size() == 5) {
        QFont font(args[2]);
        font.setPixelSize(args[3].toInt());
        out << QFontMetrics(font).horizontalAdvance(args[4]);
        return 0;
    }
    QTextStream(stderr) << "uso: xprobe clipboard | xprobe advance FAMÍLIA PIXELS TEXTO\n";
    return 2;
}
