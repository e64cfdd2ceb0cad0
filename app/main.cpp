#include "app/untSQL.h"
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    initializePlatform();
    TForm1 form1;
    form1.show();
    return QApplication::exec();
}
